"""Enumeration literals of the printer documents, in schema order.

They are read from the product's schema tables (schemas/data/kovr.json), so
the simulated printer speaks exactly the literals the product binds.
"""

import json
import os

_TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'schemas',
                       'data', 'kovr.json')


def _load_simple_types():
    with open(_TABLES, encoding='utf-8') as f:
        data = json.load(f)
    return {st.get('name') or st['anonymousOf']: st for st in data['simpleTypes']}


_TYPES = _load_simple_types()


def _literals(type_name):
    """The enumeration of a simple type (an element's anonymous type by the
    element's name)."""
    return tuple(f['value'] for f in _TYPES[type_name]['facets'] if f['name'] == 'enumeration')


STATUS_CATEGORIES = _literals('pscat:StatusCategory')
ALERT_IDS = _literals('ad:ProductStatusAlertID')
SEVERITIES = _literals('ad:Severity')
JOB_TYPES = _literals('ipdyn:JobType')
AUTO_OFF_TIMES = _literals('dd:AutoOffTime')
JOB_STATES = _literals('jobs:JobState')
JOB_CATEGORIES = _literals('jobs:JobCategory')
MARKER_COLORS = _literals('dd:MarkerColor')
USER_ACTIONS = _literals('ad:AlertDetailsUserAction')
