"""The printer's consumables and usage: ConsumableConfigCap, ConsumableConfigDyn (supplies,
persistent marks, pending actions; PUT applies acknowledgements and the anti-theft mode),
ShopForSupplies and ProductUsageDyn, with the fault knobs of this area.

A printer's fleet entry may carry a "consumables" object (see README); null means the
printer has no consumables documents at all.
"""

import copy
import hashlib
import xml.etree.ElementTree as ET

from .namespaces import KOVR, SCHEMA_BASE
from .webserver import Response
from .xmlout import E, T, document

CONSUMABLE_CAP = 'kovr:qmKovrConsumableConfigCap'
CONSUMABLE_DYN = 'kovr:qmKovrConsumableConfigDyn'
SHOP = 'kovr:qmKovrShopForSupplies'
USAGE_DYN = 'kovr:qmKovrProductUsageDyn'

PATHS = {
    CONSUMABLE_CAP: '/DevMgmt/ConsumableConfigCap.xml',
    CONSUMABLE_DYN: '/DevMgmt/ConsumableConfigDyn.xml',
    SHOP: '/DevMgmt/ShopForSupplies.xml',
    USAGE_DYN: '/DevMgmt/ProductUsageDyn.xml',
}

NAMESPACES = dict(KOVR, **{p: SCHEMA_BASE + path for p, path in {
    'dd2': '/schemas/imaging/con/dictionaries/2008/10/10',
    'cccap': '/schemas/imaging/con/kovr/consumableconfigcap/2007/11/19',
    'ccdyn': '/schemas/imaging/con/kovr/consumableconfigdyn/2007/11/19',
    'pudyn': '/schemas/imaging/con/kovr/productusagedyn/2007/12/11',
    'ss': '/schemas/imaging/vkm/shopforsuppliesrequest/2007/11/07',
}.items()})

ACTIONS = ('acknowledge', 'none', 'stop', 'continue', 'continueInBlack')

# Knobs of this area (checked by the printer with its own knobs).
KNOBS = {
    'noConsumableCap': bool,    # ConsumableConfigCap answers 404
    'noConsumableDyn': bool,    # ConsumableConfigDyn answers 404
    'noShopForSupplies': bool,  # ShopForSupplies answers 404
    'noProductUsage': bool,     # ProductUsageDyn answers 404
    'refuseConsumablePut': bool,  # PUT ConsumableConfigDyn answers 400
}

# What a printer has unless its fleet entry says otherwise: four cartridges in different
# states (one refilled with a decision pending, one with a support message waiting, one
# with a non-genuine mark) and a printhead that carries a product-level mark.
DEFAULT = {
    'numUserReplaceable': 4,
    'alignmentModes': ['automatic', 'manual'],
    'slotDirection': 'leftToRight',
    'antiTheftAccess': 'readWrite',
    'antiTheftMode': 'disabled',
    'categories': ['inkCartridge', 'printhead'],
    'ik': '7340032009',
    'subscriptionLevel': None,
    'supplies': [
        {'type': 'inkCartridge', 'color': 'K', 'state': 'ok', 'brand': 'QM', 'level': 80,
         'capacity': [12, 'milliliters'], 'station': '0', 'productNumber': 'SIM-61K',
         'serialNumber': 'SIMK000001', 'family': 'SIM61', 'selectability': '61',
         'icon': {'shape': 'Rectangle', 'fill': [0, 0, 0]}, 'expiration': '2027-05-31'},
        {'type': 'inkCartridge', 'color': 'C', 'state': 'refilled', 'brand': 'refill',
         'level': 55, 'capacity': [800, 'hundredthsOfFluidOunces'], 'station': '1',
         'action': 'acknowledge', 'serialNumber': 'SIMC000002',
         'pending': {'state': 'refilled', 'actions': ['continue', 'stop']},
         'persistent': [['C', 'refilled']]},
        {'type': 'inkCartridge', 'color': 'M', 'state': 'low', 'brand': 'QM', 'level': 9,
         'capacity': [8, 'milliliters'], 'station': '2', 'serialNumber': 'SIMM000003',
         'message': {'type': 'limitedInAvailability', 'value': 3,
                     'actions': ['acknowledge', 'continue'], 'default': 'continue'}},
        {'type': 'inkCartridge', 'color': 'Y', 'state': 'nonQM', 'brand': 'unknown',
         'level': 40, 'capacity': [8, 'milliliters'], 'station': '3',
         'serialNumber': 'SIMY000004', 'persistent': [['Y', 'nonQM']]},
        {'type': 'printhead', 'color': 'CMYK', 'state': 'ok', 'brand': 'QM', 'station': '4',
         'serialNumber': 'SIMH000005'},
    ],
    'productPersistent': [['C', 'refilled']],
    'supported': [{'type': 'inkCartridge', 'color': 'K',
                   'products': [['61', 'everyday'], ['61XL', 'highVolume']]}],
    'shopForSupplies': True,
    'usage': {
        'pageCount': 1234,
        'pppCount': 50,
        'subscriptionImpressions': 321,
        'consumables': [
            {'color': 'Black', 'type': 'inkCartridge', 'count': 3, 'used': [1500, 'microliters']},
            {'color': 'CyanMagentaYellow', 'type': 'inkCartridge', 'count': 2,
             'used': [100, 'hundredthsOfFluidOunces']},
        ],
    },
}


def _local(tag):
    return tag.rsplit('}', 1)[-1]


def _etag(body):
    return '"%s"' % hashlib.sha1(body).hexdigest()[:20]


def _version():
    return E('dd:Version', T('dd:Revision', '1.0'))


def _ns(*prefixes):
    return {p: NAMESPACES[p] for p in prefixes}


class Consumables:
    """One printer's consumables state."""

    def __init__(self, cfg):
        merged = copy.deepcopy(DEFAULT)
        merged.update(copy.deepcopy(cfg or {}))
        self.cfg = merged
        self.acknowledged = []

    def as_json(self):
        return dict(self.cfg, acknowledged=self.acknowledged)

    # ---- documents -----------------------------------------------------------

    def cap(self):
        c = self.cfg
        product = E('cccap:ProductConsumableInfoCap',
                    E('cccap:AlignmentModeSupport',
                      *[T('dd:AlignmentMode', m) for m in c['alignmentModes']],
                      attrs={'access': 'readOnly'}) if c.get('alignmentModes') else None,
                    E('cccap:ConsumableSlotDirectionSupport',
                      T('dd:ConsumableSlotDirection', c['slotDirection']),
                      attrs={'access': 'readOnly'}) if c.get('slotDirection') else None,
                    E('cccap:AntiTheftModeSupport',
                      T('dd:AntiTheftMode', 'enabled'), T('dd:AntiTheftMode', 'disabled'),
                      attrs={'access': c['antiTheftAccess']}) if c.get('antiTheftAccess') else None)
        info = E('cccap:ConsumableInfoCap',
                 E('cccap:ConsumableTypeEnumSupport',
                   *[T('dd:ConsumableTypeEnum', t) for t in c.get('categories', [])],
                   attrs={'access': 'readOnly'}))
        root = E('cccap:ConsumableConfigCap', _version(), product, info)
        return document(root, _ns('dd', 'cccap'))

    def _supply(self, s):
        icon = s.get('icon')
        icon_el = None
        if icon:
            def rgb(name, value):
                if value is None:
                    return None
                return E(name, T('dd:Red', value[0]), T('dd:Green', value[1]), T('dd:Blue', value[2]))
            icon_el = E('dd:ConsumableIcon', T('dd:Shape', icon.get('shape')),
                        T('dd:Rotation', icon.get('rotation')), rgb('dd:FillColor', icon.get('fill')),
                        rgb('dd:OutlineColor', icon.get('outline')), T('dd:Label', icon.get('label')))
        pending = s.get('pending')
        message = s.get('message')
        cap = s.get('capacity')
        return E('ccdyn:ConsumableInfo',
                 E('dd:Capacity', T('dd:MaxCapacity', cap[0]), T('dd:Unit', cap[1])) if cap else None,
                 T('dd:ConsumableFamilyName', s.get('family')),
                 T('dd2:ConsumableID', s.get('consumableId')),
                 T('dd:ConsumableLabelCode', s.get('color')),
                 E('dd:ConsumableLifeState', T('dd:ConsumableState', s.get('state')),
                   T('dd:Brand', s.get('brand')), T('dd:ConsumableStateAction', s.get('action')),
                   T('dd:IsSubscription', s.get('subscription')))
                 if s.get('state') or s.get('brand') else None,
                 E('dd:ConsumableStateAvailableActions', T('dd:ConsumableState', pending['state']),
                   E('dd:SupportedActions', *[T('dd:ConsumableStateAction', a)
                                              for a in pending.get('actions', [])]),
                   T('dd:DefaultAction', pending.get('default'))) if pending else None,
                 T('dd:ConsumablePercentageLevelRemaining', s.get('level')),
                 T('dd:ConsumableSelectibilityNumber', s.get('selectability')),
                 T('dd:ConsumableStation', s.get('station')),
                 T('dd:ConsumableTypeEnum', s.get('type')),
                 T('dd:ExpirationDate', s.get('expiration')),
                 T('dd:ProductNumber', s.get('productNumber')),
                 T('dd:SerialNumber', s.get('serialNumber')),
                 *[E('ccdyn:ConsumablePersistentState', T('dd:ConsumableLabelCode', color),
                     T('dd:PersistentMarkerState', mark)) for color, mark in s.get('persistent', [])],
                 icon_el,
                 E('dd:SupportMessage', T('dd:SupportMessageType', message['type']),
                   T('dd:Value', message.get('value')), T('dd:Action', message.get('action')))
                 if message else None,
                 E('dd:SupportMessageAvailableActions', T('dd:SupportMessageType', message['type']),
                   E('dd:SupportedActions', *[T('dd:ConsumableStateAction', a)
                                              for a in message.get('actions', [])]),
                   T('dd:DefaultAction', message.get('default')))
                 if message and message.get('actions') else None)

    def dyn(self):
        c = self.cfg
        supported = [E('ccdyn:SupportedConsumable', T('dd:ConsumableTypeEnum', s['type']),
                       T('dd:ConsumableLabelCode', s['color']),
                       *[E('ccdyn:SupportedConsumableInfo', T('dd:ConsumableSelectibilityNumber', n),
                           T('dd:ConsumableUsageType', u)) for n, u in s.get('products', [])])
                     for s in c.get('supported', [])]
        product = E('ccdyn:ProductConsumableInfo',
                    T('dd:NumOfUserReplaceableConsumables', c.get('numUserReplaceable')),
                    E('ccdyn:ConsumablesPersistentState',
                      *[E('ccdyn:ConsumablePersistentState', T('dd:ConsumableLabelCode', color),
                          T('dd:PersistentMarkerState', mark))
                        for color, mark in c['productPersistent']])
                    if c.get('productPersistent') else None,
                    E('ccdyn:SupportedConsumables', *supported) if supported else None,
                    T('dd:IK', c.get('ik')),
                    T('dd:AntiTheftMode', c.get('antiTheftMode')),
                    T('ccdyn:MarkingAgentSubscriptionLevel', c.get('subscriptionLevel')))
        root = E('ccdyn:ConsumableConfigDyn', _version(), product,
                 *[self._supply(s) for s in c.get('supplies', [])])
        return document(root, _ns('dd', 'dd2', 'ccdyn'))

    def shop(self, p):
        root = E('ss:ShopForSuppliesRequest', _version(),
                 E('ss:Devices', E('ss:Device', T('ss:SerialNumber', p.serial),
                                   T('ss:ProductNumber', p.product_number))))
        return document(root, _ns('dd', 'ss'))

    def usage(self):
        u = self.cfg.get('usage') or {}
        printer = E('pudyn:PrinterSubunit',
                    T('dd:TotalImpressions', u.get('pageCount'), {'PEID': '5000'}),
                    T('dd:TotalEnginePageCount', u.get('pppCount'), {'PEID': '5082'}),
                    T('pudyn:SubscriptionImpressions', u.get('subscriptionImpressions')))
        consumables = [E('pudyn:Consumable', T('dd:MarkerColor', c.get('color')),
                         T('dd:ConsumableTypeEnum', c.get('type')),
                         T('dd2:CumulativeConsumableCount', c.get('count'), {'PEID': '5100'}),
                         E('dd2:CumulativeMarkingAgentUsed', T('dd:ValueFloat', c['used'][0]),
                           T('dd:Unit', c['used'][1])) if c.get('used') else None)
                       for c in u.get('consumables', [])]
        root = E('pudyn:ProductUsageDyn', _version(), printer,
                 E('pudyn:ConsumableSubunit', *consumables) if consumables else None)
        return document(root, _ns('dd', 'dd2', 'pudyn'))

    # ---- writes -------------------------------------------------------------

    def apply_put(self, body):
        """Applies a ConsumableConfigDyn payload: acknowledgements remove the decision they
        answer, AntiTheftMode sets the mode. Returns what was applied, or None (refused)."""
        if b'<!DOCTYPE' in body or b'<!ENTITY' in body:
            return None
        try:
            root = ET.fromstring(body)
        except ET.ParseError:
            return None
        if _local(root.tag) != 'ConsumableConfigDyn':
            return None
        applied = {'acknowledged': []}
        for child in root:
            name = _local(child.tag)
            if name == 'ProductConsumableInfo':
                for e in child:
                    if _local(e.tag) == 'AntiTheftMode':
                        mode = (e.text or '').strip()
                        if mode not in ('enabled', 'disabled'):
                            return None
                        applied['AntiTheftMode'] = mode
            elif name == 'ConsumableInfo':
                ack = self._acknowledgement(child)
                if ack is None:
                    return None
                applied['acknowledged'].append(ack)
        if 'AntiTheftMode' in applied:
            self.cfg['antiTheftMode'] = applied['AntiTheftMode']
        for ack in applied['acknowledged']:
            self._apply_ack(ack)
        self.acknowledged.extend(applied['acknowledged'])
        return applied

    @staticmethod
    def _acknowledgement(info):
        ack = {}
        for e in info:
            name = _local(e.tag)
            if name == 'ConsumableLabelCode':
                ack['color'] = (e.text or '').strip()
            elif name in ('ConsumableStateAvailableActions', 'SupportMessageAvailableActions'):
                ack['kind'] = 'state' if name.startswith('ConsumableState') else 'message'
                for sub in e:
                    ack[_local(sub.tag)] = (sub.text or '').strip()
        if 'color' not in ack or ack.get('SelectedAction') not in ACTIONS:
            return None
        return ack

    def _apply_ack(self, ack):
        for s in self.cfg.get('supplies', []):
            if s.get('color') != ack['color']:
                continue
            if ack.get('kind') == 'state' and s.get('pending'):
                del s['pending']
            elif ack.get('kind') == 'message' and s.get('message'):
                s['message'].pop('actions', None)
                s['message'].pop('default', None)


def trees(p):
    """(resource type, path) of the consumables documents the printer announces."""
    if p.consumables is None:
        return []
    return [(t, path_of(p, t)) for t in PATHS]


def path_of(p, rtype):
    if rtype in p.path_overrides:
        return p.path_overrides[rtype]
    if p.knobs.get('pathTraversal'):
        return '/Sim/../..' + PATHS[rtype]
    return PATHS[rtype]


def route(http, req, path):
    """The answer to a request for one of this area's documents, or None."""
    p = http.p
    c = p.consumables
    if c is None:
        return None
    rtype = next((t for t in PATHS if path == path_of(p, t)), None)
    if rtype is None:
        return None
    knobs = p.knobs
    missing = {CONSUMABLE_CAP: 'noConsumableCap', CONSUMABLE_DYN: 'noConsumableDyn',
               SHOP: 'noShopForSupplies', USAGE_DYN: 'noProductUsage'}[rtype]
    if knobs.get(missing):
        return Response(404, b'Not Found', 'text/plain')
    if req.method in ('GET', 'HEAD'):
        body = {CONSUMABLE_CAP: c.cap, CONSUMABLE_DYN: c.dyn, USAGE_DYN: c.usage}.get(rtype)
        body = body() if body else c.shop(p)
        return http.document(req, path, rtype, body)
    if req.method == 'PUT' and rtype == CONSUMABLE_DYN:
        applied = None if knobs.get('refuseConsumablePut') else c.apply_put(req.body)
        p.puts.append({'method': 'PUT', 'path': path, 'resource': rtype, 'applied': applied})
        if applied is None:
            return Response(400, b'Bad Request', 'text/plain')
        return Response(204, headers=[('ETag', _etag(c.dyn()))])
    return Response(405, headers=[('Allow', 'GET, HEAD')])
