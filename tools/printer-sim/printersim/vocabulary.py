"""Enumeration literals and namespaces of the printer documents, in schema order.

They are read from the product's schema tables (schemas/data/kovr.json for the
status documents, schemas/data/config.json for the configuration services), so
the simulated printer speaks exactly the literals the product binds.
"""

import json
import os

from .namespaces import SCHEMA_BASE

_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'schemas', 'data')


def _load_table(name):
    with open(os.path.join(_DATA, name), encoding='utf-8') as f:
        return json.load(f)


def _simple_types(table):
    return {st.get('name') or st['anonymousOf']: st for st in table['simpleTypes']}


def _enumeration(types, type_name):
    """The enumeration of a simple type (an element's anonymous type by the
    element's name)."""
    return tuple(f['value'] for f in types[type_name]['facets'] if f['name'] == 'enumeration')


_TYPES = _simple_types(_load_table('kovr.json'))
_CONFIG = _load_table('config.json')
_CONFIG_TYPES = _simple_types(_CONFIG)

# Prefix -> namespace URI of the configuration documents.
CONFIG_NAMESPACES = {n['prefix']: n.get('uri') or SCHEMA_BASE + n['path'] for n in _CONFIG['namespaces']}


def _literals(type_name):
    return _enumeration(_TYPES, type_name)


def config_literals(type_name):
    """The enumeration of a simple type of the configuration documents."""
    return _enumeration(_CONFIG_TYPES, type_name)


STATUS_CATEGORIES = _literals('pscat:StatusCategory')
ALERT_IDS = _literals('ad:ProductStatusAlertID')
SEVERITIES = _literals('ad:Severity')
JOB_TYPES = _literals('ipdyn:JobType')
AUTO_OFF_TIMES = _literals('dd:AutoOffTime')
JOB_STATES = _literals('jobs:JobState')
JOB_CATEGORIES = _literals('jobs:JobCategory')
MARKER_COLORS = _literals('dd:MarkerColor')
USER_ACTIONS = _literals('ad:AlertDetailsUserAction')
