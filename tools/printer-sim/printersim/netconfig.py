"""A printer's further settings: network adapters and Wi-Fi, proxy, cloud registration,
usage-data consent, ink subscription, media handling and disk drive.

Each area is an interface (a manifest with a resource map) or a supported tree of the
discovery tree; `NetConfig` serves their documents and applies what is written to them.
Every PUT is recorded with its body (`body`, the exact text) in the printer's `puts`.
"""

import json
import xml.etree.ElementTree as ET
from urllib.parse import unquote

from .namespaces import SCHEMA_BASE
from .vocabulary import CONFIG_NAMESPACES
from .xmlout import E, T, document

NS = CONFIG_NAMESPACES

# Resource-type keys announced in the discovery tree.
IO_MANIFEST = 'kovr:qmKovrIoMgmt'
CLOUD_MANIFEST = 'kovr:qmQuenpostManifest'
SUBSCRIPTION_MANIFEST = 'kovr:qmKovrConsumableSubscriptionManifest'
DISK_MANIFEST = 'kovr:qmKovrDiskDriveManifest'
NETAPPS_CAP = 'kovr:qmKovrNetAppsCap'
NETAPPS_DYN = 'kovr:qmKovrNetAppsDyn'
MEDIA_CAP = 'kovr:qmKovrMediaHandlingCap'

MANIFEST_PATHS = {
    IO_MANIFEST: '/IoMgmt/IoMgmtManifest.xml',
    CLOUD_MANIFEST: '/Quenpost/QuenpostManifest.xml',
    SUBSCRIPTION_MANIFEST: '/ConsumableSubscription/Manifest.xml',
    DISK_MANIFEST: '/DiskDrive/Manifest.xml',
}
TREE_PATHS = {
    NETAPPS_CAP: '/DevMgmt/NetAppsCap.xml',
    NETAPPS_DYN: '/DevMgmt/NetAppsDyn.xml',
    MEDIA_CAP: '/DevMgmt/MediaHandlingCap.xml',
}
# Area -> what it announces.
AREAS = {
    'io': ((), (IO_MANIFEST,)),
    'netapps': ((NETAPPS_CAP, NETAPPS_DYN), ()),
    'cloud': ((), (CLOUD_MANIFEST,)),
    'subscription': ((), (SUBSCRIPTION_MANIFEST,)),
    'media': ((MEDIA_CAP,), ()),
    'disk': ((), (DISK_MANIFEST,)),
}

IO = '/IoMgmt'
# Announced before the real path by a printer with the pathTraversal knob; served verbatim.
TRAVERSAL_PREFIX = '/Sim/../..'
ADAPTERS = IO + '/Adapters'
PROFILES = IO + '/Profiles'
SSID_TEMPLATE = '/SSID={SSID}'
CLOUD_CAP, CLOUD_DYN, CONSENT = ('/Quenpost/QuenpostConfigCap.xml', '/Quenpost/QuenpostConfigDyn.xml',
                                 '/Quenpost/UsageDataCollectionSetting.xml')
SUB_CAP, SUB_INFO, SUB_CONFIG = ('/ConsumableSubscription/Cap.xml', '/ConsumableSubscription/Info.xml',
                                 '/ConsumableSubscription/Config.xml')
DISK_STATE, DISK_CAP = '/DiskDrive/DiskClaimState.xml', '/DiskDrive/DiskDriveCap.xml'

DEFAULT_ADAPTERS = [
    {'name': 'Eth0', 'type': 'EthernetAdapter', 'port': 'ethernet', 'mac': '02005E000001',
     'connected': True,
     'ipv4': {'address': '192.0.2.20', 'mask': '255.255.255.0', 'gateway': '192.0.2.1',
              'method': 'DHCPv4', 'dhcp': '192.0.2.1', 'dns': '192.0.2.53',
              'secondaryDns': '192.0.2.54'},
     'ipv6': {'addresses': [['fe80::200:5eff:fe00:1', 64]]}},
    {'name': 'Wifi0', 'type': 'WifiAdapter', 'port': 'wifiEmbedded', 'mac': '02005E000002',
     'connected': False,
     'ipv4': {'address': '0.0.0.0', 'mask': '0.0.0.0', 'gateway': '0.0.0.0', 'method': 'autoIP'}},
]
DEFAULT_NETWORKS = [
    {'ssid': 'Café-Ω', 'bssid': '02:00:5e:10:00:01', 'mode': 'infrastructure', 'channel': 6,
     'strength': 4, 'dBm': -52, 'compatibility': 'supported', 'encryption': ['WPA2']},
    {'ssid': 'Lab Net', 'bssid': '02:00:5e:10:00:02', 'mode': 'infrastructure', 'channel': 11,
     'strength': 2, 'dBm': -77, 'compatibility': 'supported', 'encryption': ['WEP']},
]
DEFAULTS = {
    'areas': list(AREAS),
    'adapters': DEFAULT_ADAPTERS,
    'wifiPower': 'off',
    'wifiAdminDisabled': False,
    'networks': DEFAULT_NETWORKS,
    'activeProfile': {'ssid': '', 'mode': 'infrastructure', 'encryption': 'none', 'auth': 'open'},
    'vsaCodes': [{'severity': 'Warning', 'rule': 12}, {'rule': 40}],
    'proxySupported': True,
    'proxy': {'uri': 'proxy.sim.example', 'port': 3128, 'user': '', 'password': ''},
    # Cloud registration: a request for "registering" moves the printer to `registerOutcome`
    # ("registered", "error" or "stuck": stays registering) after `registerPolls` reads.
    'cloud': {'state': 'unregistered', 'registerOutcome': 'registered', 'registerPolls': 2,
              'beacon': 'enabled', 'printerId': 'sim-cloud-0001', 'xmpp': 'disconnected',
              'optIn': 'enabled'},
    'consent': {'UserConsent': 'neverOffered'},
    'subscription': {'status': 'active', 'currentSequence': 17, 'lastSequence': 15,
                     'connectionDate': '2026-03-04', 'receivedDate': '2026-03-05',
                     'outOfPages': 250, 'extensionAvailable': 'true', 'advertisement': 'enabled'},
    'mediaFunctions': ['print', 'scan', 'adf'],
    'disk': {'deviceId': 'sim-host-7', 'claimStatus': 'true', 'scanToNC': 'false', 'maxLength': 64},
}


def local(tag):
    return tag.rsplit('}', 1)[-1]


def _ns(*prefixes):
    return {p: NS[p] for p in prefixes}


def _find(root, *names):
    """The first descendant along `names` (local names), or None."""
    e = root
    for name in names:
        if e is None:
            return None
        e = next((c for c in e if local(c.tag) == name), None)
    return e


def _text(root, *names):
    e = _find(root, *names)
    return None if e is None else (e.text or '').strip()


def _hex_text(value):
    return value.encode('utf-8').hex().upper()


def _node(path, rtype, verbs=('Get',), children=(), element=None, iana=()):
    node = E('map:ResourceNode',
             E('map:ResourceLink', T('dd:ResourceURI', path)),
             E('map:ResourceType', T('io:IoMgmtResourceType', rtype)) if rtype else None,
             E('map:Methods', *[E('map:Method', T('map:Verb', v)) for v in verbs]),
             E('map:IanaTypes', *[T('map:IanaType', t) for t in iana]) if iana else None,
             E('map:XmlElement', T('map:ElementName', element)) if element else None)
    if children:
        node.children.append(E('map:ResourceMap', *children))
    return node


def _typed_node(path, prefix, type_name, value, verbs=('Get',)):
    return E('map:ResourceNode',
             E('map:ResourceLink', T('dd:ResourceURI', path)),
             E('map:ResourceType', T('%s:%s' % (prefix, type_name), value)),
             E('map:Methods', *[E('map:Method', T('map:Verb', v)) for v in verbs]))


def _manifest(interface_prefix, root_path, *nodes, extra_ns=()):
    rmap = E('map:ResourceMap', E('map:ResourceLink', T('dd:ResourceURI', root_path), T('map:Base', 'Root')),
             *nodes)
    root = E('man:Manifest', E('dd:Version', T('dd:Revision', '1.0')),
             E('man:InterfaceNamespaces', T('man:InterfaceNamespace', NS[interface_prefix])), rmap)
    namespaces = {'dd': NS['dd'], 'map': NS['map'], 'man': SCHEMA_BASE +
                  '/schemas/imaging/con/kovr/manifest/2009/03/24', interface_prefix: NS[interface_prefix]}
    namespaces.update(_ns(*extra_ns))
    return document(root, namespaces)


class NetConfig:
    """The settings areas of one printer; `cfg` overrides DEFAULTS key by key."""

    def __init__(self, cfg, puts):
        merged = json.loads(json.dumps(DEFAULTS))
        for k, v in (cfg or {}).items():
            if k not in merged:
                raise ValueError('netConfig: unknown field %r' % k)
            if isinstance(merged[k], dict) and isinstance(v, dict):
                merged[k].update(v)
            else:
                merged[k] = v
        for area in merged['areas']:
            if area not in AREAS:
                raise ValueError('netConfig: unknown area %r' % area)
        self.s = merged
        self.puts = puts
        self.cloud_polls_left = 0

    def update(self, changes):
        """Control-channel changes, merged as at start."""
        for k, v in changes.items():
            if k not in self.s:
                raise ValueError('netConfig: unknown field %r' % k)
            if isinstance(self.s[k], dict) and isinstance(v, dict):
                self.s[k].update(v)
            else:
                self.s[k] = v

    def state(self):
        return self.s

    # ---- discovery tree ------------------------------------------------------
    def serves(self, rtype):
        return any(rtype in AREAS[area][0] + AREAS[area][1] for area in self.s['areas'])

    def announced(self, traversal=False):
        """(supported trees, supported interfaces) as (resource type, path) pairs, without the
        I/O manifest, which the printer's own table announces."""
        prefix = TRAVERSAL_PREFIX if traversal else ''
        trees, ifcs = [], []
        for area in self.s['areas']:
            t, i = AREAS[area]
            trees += [(r, prefix + TREE_PATHS[r]) for r in t]
            ifcs += [(r, prefix + MANIFEST_PATHS[r]) for r in i if r != IO_MANIFEST]
        return trees, ifcs

    def _area_of_path(self, path):
        for area in self.s['areas']:
            t, i = AREAS[area]
            if path in [TREE_PATHS[r] for r in t] + [MANIFEST_PATHS[r] for r in i]:
                return area
        prefixes = {'io': IO + '/', 'cloud': '/Quenpost/', 'subscription': '/ConsumableSubscription/',
                    'disk': '/DiskDrive/'}
        for area, prefix in prefixes.items():
            if area in self.s['areas'] and path.startswith(prefix):
                return area
        return None

    # ---- reads -----------------------------------------------------------------
    def get(self, path):
        """The document at `path`, or None."""
        if path.startswith(TRAVERSAL_PREFIX):
            path = path[len(TRAVERSAL_PREFIX):]
        if self._area_of_path(path) is None:
            return None
        fixed = {
            MANIFEST_PATHS[IO_MANIFEST]: self.io_manifest,
            ADAPTERS: self.adapters_doc,
            PROFILES: self.profiles_doc,
            MANIFEST_PATHS[CLOUD_MANIFEST]: self.cloud_manifest,
            CLOUD_CAP: self.cloud_cap,
            CLOUD_DYN: self.cloud_dyn_read,
            CONSENT: self.consent_doc,
            MANIFEST_PATHS[SUBSCRIPTION_MANIFEST]: self.subscription_manifest,
            SUB_INFO: self.subscription_info,
            SUB_CONFIG: self.subscription_config,
            MANIFEST_PATHS[DISK_MANIFEST]: self.disk_manifest,
            DISK_STATE: self.disk_state,
            DISK_CAP: self.disk_cap,
            TREE_PATHS[NETAPPS_CAP]: self.netapps_cap,
            TREE_PATHS[NETAPPS_DYN]: self.netapps_dyn,
            TREE_PATHS[MEDIA_CAP]: self.media_cap,
        }
        if path in fixed:
            return fixed[path]()
        for a in self.s['adapters']:
            base = '%s/%s' % (ADAPTERS, a['name'])
            if path == base:
                return self.adapter_doc(a)
            if path == base + '/Protocols':
                return self.protocols_doc(a)
            if a['type'] != 'WifiAdapter':
                continue
            if path == base + '/Profiles/Active':
                return self.active_profile_doc()
            if path == base + '/WifiNetworks':
                return self.networks_doc(None)
            if path.startswith(base + '/WifiNetworks/SSID='):
                return self.networks_doc(unquote(path[len(base + '/WifiNetworks/SSID='):], 'utf-8'))
            if path == base + '/VsaCodes':
                return self.vsa_doc()
        return None

    def wifi_adapter(self):
        return next((a for a in self.s['adapters'] if a['type'] == 'WifiAdapter'), None)

    def io_manifest(self):
        adapters = []
        for a in self.s['adapters']:
            children = [_node('/Protocols', 'Protocols')]
            if a['type'] == 'WifiAdapter':
                children += [_node('/Profiles/Active', 'ActiveProfile', ('Get', 'Put')),
                             _node('/WifiNetworks', 'WifiNetworks'),
                             _node('/WifiNetworks' + SSID_TEMPLATE, 'WifiNetworks'),
                             _node('/VsaCodes', 'VsaCodes')]
            adapters.append(_node('/' + a['name'], a['type'], ('Get', 'Put'), children))
        nodes = [_node('/Adapters', 'Adapters', ('Get',), adapters, element='io:Adapters'),
                 _node('/Profiles', 'Profiles', ('Get', 'Put'), iana=('text/xml',))]
        return _manifest('io', IO, *nodes)

    def adapter_element(self, a):
        hw = E('io:HardwareConfig',
               T('dd:Power', self.s['wifiPower'] if a['type'] == 'WifiAdapter' else 'on'),
               T('dd:AdminDisabled', ('true' if self.s['wifiAdminDisabled'] else 'false')
                 if a['type'] == 'WifiAdapter' else None),
               T('dd:Name', a['name']),
               T('dd:DeviceConnectivityPortType', a['port']),
               T('dd:MacAddress', a['mac']),
               T('dd:IsConnected', 'true' if a['connected'] else 'false'))
        node = E('map:ResourceNode',
                 E('map:ResourceLink', T('dd:ResourceURI', '%s/%s' % (ADAPTERS, a['name']))),
                 E('map:ResourceType', T('io:IoMgmtResourceType', a['type'])))
        return E('io:Adapter', node, hw)

    def adapters_doc(self):
        root = E('io:Adapters', *[self.adapter_element(a) for a in self.s['adapters']])
        return document(root, _ns('io', 'dd', 'map'))

    def adapter_doc(self, a):
        return document(self.adapter_element(a), _ns('io', 'dd', 'map'))

    def protocols_doc(self, a):
        v4 = a.get('ipv4') or {}
        v6 = a.get('ipv6') or {}
        addresses = []
        if v4:
            addresses.append(E('io:IPv4Addresses', E('io:IPv4Address',
                                                      T('dd:IPv4Address', v4.get('address')),
                                                      T('dd:SubnetMask', v4.get('mask')),
                                                      T('dd:DefaultGateway', v4.get('gateway')),
                                                      T('dd:ConfigMethod', v4.get('method')))))
        if v6.get('addresses'):
            addresses.append(E('io:IPv6Addresses', *[
                E('io:IPv6Address', T('dd:IPv6Address', addr), T('dd:IPAddressPrefixLength', length),
                  T('dd:IPConfigMethod', 'auto')) for addr, length in v6['addresses']]))
        protocol = E('io:Protocol',
                     T('dd:IPVersionSupport', 'IPv4IPv6' if v6 else 'IPv4Only'),
                     T('dd:IPv4', 'enabled' if v4 else 'disabled'),
                     T('dd:IPv6', 'enabled' if v6 else 'disabled'),
                     T('dd:DNSServerIPAddress', v4.get('dns')),
                     T('dd:SecondaryDNSServerIPAddress', v4.get('secondaryDns')),
                     T('dd:DHCPServerIPAddress', v4.get('dhcp')),
                     E('io:Addresses', *addresses))
        return document(E('io:Protocols', protocol), _ns('io', 'dd'))

    def profiles_doc(self):
        return document(E('io:Profiles', E('io:ProfileStatus')), _ns('io', 'dd'))

    def active_profile_doc(self):
        p = self.s['activeProfile']
        wifi = E('io:WifiProfile',
                 T('wifi:SSID', _hex_text(p['ssid']) if p.get('ssid') else None),
                 T('wifi:CommunicationMode', p.get('mode')),
                 T('wifi:EncryptionType', p.get('encryption')),
                 T('wifi:AuthenticationMode', p.get('auth')))
        root = E('io:Profile', E('io:AdapterProfile', wifi))
        return document(root, _ns('io', 'dd', 'wifi'))

    def networks_doc(self, ssid):
        networks = []
        # A radio that is off sees nothing.
        if self.s['wifiPower'] == 'on':
            networks = [n for n in self.s['networks'] if ssid is None or n['ssid'] == ssid]
        elements = [E('io:WifiNetwork',
                      T('wifi:SSID', _hex_text(n['ssid'])),
                      T('wifi:BSSID', n.get('bssid')),
                      T('wifi:CommunicationMode', n.get('mode')),
                      T('wifi:Channel', n.get('channel')),
                      E('io:SignalInfo', T('wifi:SignalStrength', n.get('strength')), T('wifi:dBm', n.get('dBm')))
                      if n.get('strength') is not None else None,
                      *[T('wifi:EncryptionType', x) for x in n.get('encryption', [])],
                      T('wifi:Compatibility', n.get('compatibility')))
                    for n in networks]
        return document(E('io:WifiNetworks', *elements), _ns('io', 'dd', 'wifi'))

    def vsa_doc(self):
        codes = [E('wifi:VsaCode', T('dd:Severity', c.get('severity')), T('wifi:RuleNumber', c.get('rule')))
                 for c in self.s['vsaCodes']]
        return document(E('io:VsaCodes', T('wifi:VsaVersion', '1.0'), *codes), _ns('io', 'dd', 'wifi'))

    def netapps_cap(self):
        support = E('nacap:ProxyConfigSupport') if self.s['proxySupported'] else None
        return document(E('nacap:NetAppsCap', E('dd:Version', T('dd:Revision', '1.0')), support),
                        _ns('nacap', 'dd'))

    def netapps_dyn(self):
        p = self.s['proxy']
        cfg = E('nadyn:ProxyConfig',
                T('dd:ResourceURI', p.get('uri')),
                T('dd:Port', p.get('port')),
                T('dd:UserName', p.get('user')),
                T('dd:Password', p.get('password')))
        return document(E('nadyn:NetAppsDyn', E('dd:Version', T('dd:Revision', '1.0')), cfg),
                        _ns('nadyn', 'dd'))

    def cloud_manifest(self):
        nodes = [_typed_node('/QuenpostConfigCap.xml', 'qn', 'QuenpostResourceType', 'QuenpostConfigCap'),
                 _typed_node('/QuenpostConfigDyn.xml', 'qn', 'QuenpostResourceType', 'QuenpostConfigDyn',
                             ('Get', 'Put')),
                 _typed_node('/UsageDataCollectionSetting.xml', 'qn', 'QuenpostResourceType',
                             'UsageDataCollectionSetting', ('Get', 'Put'))]
        return _manifest('qn', '/Quenpost', *nodes)

    def cloud_cap(self):
        root = E('qncap:QuenpostConfigCap',
                 E('qncap:AllowedServicesSupport', E('qncap:OptInSupport')),
                 E('qncap:RegistrationStateSupport', T('qn:RegistrationState', 'registered')))
        return document(root, _ns('qncap', 'qn', 'dd'))

    def cloud_dyn_read(self):
        c = self.s['cloud']
        if c['state'] == 'registering' and c.get('registerOutcome') != 'stuck':
            if self.cloud_polls_left <= 0:
                c['state'] = c.get('registerOutcome', 'registered')
            else:
                self.cloud_polls_left -= 1
        registered = c['state'] == 'registered'
        root = E('qn:QuenpostConfigDyn',
                 E('qn:AllowedServices', T('qn:OptIn', c.get('optIn'))),
                 T('qn:RegistrationState', c['state']),
                 T('qn:XMPPConnectionState', 'connected' if registered else c.get('xmpp')),
                 T('qn:PrinterID', c.get('printerId') if registered else None),
                 T('qn:BeaconState', c.get('beacon')))
        return document(root, _ns('qn', 'dd'))

    def consent_doc(self):
        c = self.s['consent']
        location = c.get('UserLocation')
        loc = None
        if location:
            employees = location.get('NumberOfEmployees')
            loc = E('qn:UserLocation', T('qn:DevicePurpose', location.get('DevicePurpose')),
                    E('qn:NumberOfEmployees', T('dd:Min', employees.get('Min')), T('dd:Max', employees.get('Max')))
                    if employees else None)
        root = E('qn:UsageDataCollectionSetting',
                 T('qn:UserConsent', c.get('UserConsent')),
                 T('qn:UserConsentSource', c.get('UserConsentSource')),
                 T('qn:CollectedBy', c.get('CollectedBy')), loc)
        return document(root, _ns('qn', 'dd'))

    def subscription_manifest(self):
        nodes = [_typed_node('/Cap.xml', 'cs', 'ConsumableSubscriptionResourceType', 'ConsumableSubscriptionCap'),
                 _typed_node('/Info.xml', 'cs', 'ConsumableSubscriptionResourceType', 'ConsumableSubscriptionInfo'),
                 _typed_node('/Config.xml', 'cs', 'ConsumableSubscriptionResourceType',
                             'ConsumableSubscriptionConfig', ('Get', 'Put'))]
        return _manifest('cs', '/ConsumableSubscription', *nodes)

    def subscription_info(self):
        s = self.s['subscription']
        root = E('cs:ConsumableSubscriptionInfo',
                 T('cs:Status', s.get('status')),
                 E('cs:DeviceLastConnectionData', T('cs:SequenceNumber', s.get('lastSequence')),
                   T('cs:ReceivedDate', s.get('receivedDate')), T('cs:ConnectionDate', s.get('connectionDate'))),
                 T('cs:CurrentSequenceNumber', s.get('currentSequence')),
                 T('cs:OutOfPagesExtensionAvailable', s.get('extensionAvailable')),
                 T('cs:EffectiveOutOfPages', s.get('outOfPages')))
        return document(root, _ns('cs', 'dd'))

    def subscription_config(self):
        root = E('cs:ConsumableSubscriptionConfig', T('cs:Advertisement', self.s['subscription'].get('advertisement')))
        return document(root, _ns('cs', 'dd'))

    def media_cap(self):
        functions = self.s['mediaFunctions']
        accessories = E('mhcap:AccessoriesCap', E('mhcap:MediaHandlingDeviceFunctionTypeSupport',
                                                  *[T('dd:MediaHandlingDeviceFunctionType', f) for f in functions]))
        root = E('mhcap2:MediaHandlingCap', E('dd:Version', T('dd:Revision', '1.0')),
                 E('mhcap:MediaHandlingInfoCap'), E('mhcap2:InputTrayCap'), E('mhcap:OutputBinCap'),
                 accessories if functions is not None else None)
        return document(root, _ns('mhcap', 'mhcap2', 'dd'))

    def disk_manifest(self):
        nodes = [_typed_node('/DiskClaimState.xml', 'rdd', 'DiskDriveResourceType', 'DiskClaimState'),
                 _typed_node('/DiskDriveCap.xml', 'rdd', 'DiskDriveResourceType', 'DiskDriveCap')]
        return _manifest('rdd', '/DiskDrive', *nodes)

    def disk_state(self):
        d = self.s['disk']
        root = E('rdd:DiskClaimState', E('dd:Version', T('dd:Revision', '1.0')), T('rdd:DeviceId', d.get('deviceId')),
                 T('rdd:ClaimStatus', d.get('claimStatus')), T('rdd:ScanToNC', d.get('scanToNC')))
        return document(root, _ns('rdd', 'dd'))

    def disk_cap(self):
        d = self.s['disk']
        claim = E('rddcap:DiskClaimState', E('dd:Version', T('dd:Revision', '1.0')),
                  E('rddcap:DeviceId', attrs={'length': d['maxLength']} if d.get('maxLength') is not None else {}))
        return document(E('rddcap:DiskDriveCap', claim), _ns('rddcap', 'dd'))

    # ---- writes ----------------------------------------------------------------
    def put(self, path, body):
        """(status, applied) for a PUT at one of this module's paths, or None."""
        if path.startswith(TRAVERSAL_PREFIX):
            path = path[len(TRAVERSAL_PREFIX):]
        if self._area_of_path(path) is None:
            return None
        try:
            root = None if b'<!DOCTYPE' in body or b'<!ENTITY' in body else ET.fromstring(body)
        except ET.ParseError:
            root = None
        handler = self._writer(path)
        if handler is None:
            return None
        applied = handler(root) if root is not None else None
        self.puts.append({'method': 'PUT', 'path': path, 'root': local(root.tag) if root is not None else None,
                          'applied': applied, 'body': body.decode('utf-8', 'replace')})
        return (400 if applied is None else 204), applied

    def _writer(self, path):
        wifi = self.wifi_adapter()
        base = '%s/%s' % (ADAPTERS, wifi['name']) if wifi else None
        return {
            base: self.put_adapter,
            (base or '') + '/Profiles/Active': self.put_profile,
            TREE_PATHS[NETAPPS_DYN]: self.put_proxy,
            CLOUD_DYN: self.put_cloud,
            CONSENT: self.put_consent,
        }.get(path)

    def put_adapter(self, root):
        power = _text(root, 'HardwareConfig', 'Power')
        if local(root.tag) != 'Adapter' or power not in ('on', 'off'):
            return None
        self.s['wifiPower'] = power
        return {'Power': power}

    def put_profile(self, root):
        if local(root.tag) != 'Profile':
            return None
        applied = {}
        wifi = _find(root, 'AdapterProfile', 'WifiProfile')
        if wifi is not None:
            try:
                ssid = bytes.fromhex(_text(wifi, 'SSID') or '').decode('utf-8')
            except ValueError:
                return None
            if not ssid:
                return None
            applied = {'SSID': ssid, 'CommunicationMode': _text(wifi, 'CommunicationMode'),
                       'EncryptionType': _text(wifi, 'EncryptionType'),
                       'AuthenticationMode': _text(wifi, 'AuthenticationMode')}
            self.s['activeProfile'] = {'ssid': ssid, 'mode': applied['CommunicationMode'],
                                       'encryption': applied['EncryptionType'],
                                       'auth': applied['AuthenticationMode']}
        v4 = _find(root, 'NetworkProfile', 'IPv4Network')
        if v4 is not None:
            target = self.wifi_adapter()
            method = _text(v4, 'IPv4AutoAssignmentPriority', 'ConfigMethod')
            if method is None and _text(v4, 'IPAddress'):
                method = 'manual'
            if method is None:
                return None
            ipv4 = target.setdefault('ipv4', {})
            ipv4['method'] = method
            for element, key in (('IPAddress', 'address'), ('SubnetMask', 'mask'), ('DefaultGateway', 'gateway')):
                if _text(v4, element):
                    ipv4[key] = _text(v4, element)
            applied['ConfigMethod'] = method
        return applied or None

    def put_proxy(self, root):
        cfg = _find(root, 'ProxyConfig')
        if local(root.tag) != 'NetAppsDyn' or cfg is None:
            return None
        port = _text(cfg, 'Port')
        if port is not None and not port.isdigit():
            return None
        proxy = {'uri': _text(cfg, 'ResourceURI') or '', 'port': int(port) if port else None,
                 'user': _text(cfg, 'UserName') or '', 'password': _text(cfg, 'Password') or ''}
        self.s['proxy'] = proxy
        return {'ResourceURI': proxy['uri'], 'Port': proxy['port'], 'UserName': proxy['user']}

    def put_cloud(self, root):
        state = _text(root, 'RegistrationState')
        if local(root.tag) != 'QuenpostConfigDyn' or state != 'registering':
            return None
        c = self.s['cloud']
        if c['state'] != 'registered':
            c['state'] = 'registering'
            self.cloud_polls_left = int(c.get('registerPolls', 0))
        return {'RegistrationState': state}

    def put_consent(self, root):
        if local(root.tag) != 'UsageDataCollectionSetting':
            return None
        applied = {}
        for child in root:
            name = local(child.tag)
            if name == 'UserLocation':
                employees = _find(child, 'NumberOfEmployees')
                applied[name] = {'DevicePurpose': _text(child, 'DevicePurpose')}
                if employees is not None:
                    applied[name]['NumberOfEmployees'] = {k: _text(employees, k) for k in ('Min', 'Max')
                                                          if _text(employees, k) is not None}
            elif name in ('UserConsent', 'UserConsentSource', 'CollectedBy'):
                applied[name] = (child.text or '').strip()
        if not applied:
            return None
        self.s['consent'].update(applied)
        return applied
