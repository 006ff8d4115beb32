"""Namespace URIs of the printer documents and discovery messages.

The maker's schema base address comes from the one constants file shared
with the product (tools/shared/constants.json); the paths below it are the
printer's own vocabulary.
"""

import json
import os

_CONSTANTS = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          '..', '..', 'shared', 'constants.json')


def _load_constants():
    with open(_CONSTANTS, encoding='utf-8') as f:
        return json.load(f)


_C = _load_constants()
SCHEMA_BASE = _C['schemaBase'].rstrip('/')
DISCOVERY_VENDOR_PATH = _C['discoveryVendorPath']

# Device-management documents (prefix -> path below the schema base).
KOVR_PATHS = {
    'dd': '/schemas/imaging/con/dictionaries/1.0/',
    'kovr': '/schemas/imaging/con/kovr/2007/09/21',
    'ad': '/schemas/imaging/con/kovr/alertdetails/2007/10/31',
    'ipcap': '/schemas/imaging/con/kovr/internalprintcap/2008/03/21',
    'ipdyn': '/schemas/imaging/con/kovr/internalprintdyn/2008/03/21',
    'jobs': '/schemas/imaging/con/kovr/jobs/2009/04/30',
    'locid': '/schemas/imaging/con/kovr/localizationids/2007/10/31',
    'man': '/schemas/imaging/con/kovr/manifest/2009/03/24',
    'prdcfgcap': '/schemas/imaging/con/kovr/productconfigcap/2007/11/05',
    'prdcfgcap2': '/schemas/imaging/con/kovr/productconfigcap/2009/03/16',
    'prdcfgdyn': '/schemas/imaging/con/kovr/productconfigdyn/2007/11/05',
    'prdcfgdyn2': '/schemas/imaging/con/kovr/productconfigdyn/2009/03/16',
    'pscat': '/schemas/imaging/con/kovr/productstatuscategories/2007/10/31',
    'psdyn': '/schemas/imaging/con/kovr/productstatusdyn/2007/10/31',
    'map': '/schemas/imaging/con/kovr/resourcemap/2009/01/27',
    'io': '/schemas/imaging/con/kovr/iomgmt/2008/11/30',
}
KOVR = {p: SCHEMA_BASE + path for p, path in KOVR_PATHS.items()}

# Discovery messages: the vendor namespaces carry no trailing slash there.
SOAP12 = 'http://www.w3.org/2003/05/soap-envelope'
WSA = 'http://schemas.xmlsoap.org/ws/2004/08/addressing'
WSA_ANONYMOUS = WSA + '/role/anonymous'
WSD = 'http://schemas.xmlsoap.org/ws/2005/04/discovery'
WSD_TO = 'urn:schemas-xmlsoap-org:ws:2005:04:discovery'
DISCOVERY = {
    'soap': SOAP12,
    'wsa': WSA,
    'wsd': WSD,
    'pwg': SCHEMA_BASE + '/schemas/imaging/con/pwg/sm/1.0',
    'dd': SCHEMA_BASE + '/schemas/imaging/con/dictionaries/1.0',
    'qmd': SCHEMA_BASE + DISCOVERY_VENDOR_PATH,
}
PROBE_TYPE_LOCAL = 'qmDevice'
DIRECTED_PROBE_PATH = '/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery'
MULTICAST_GROUP_V4 = '239.255.255.250'
MULTICAST_GROUP_V6 = 'ff02::c'
