import json
import os
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import FleetTestCase  # noqa: E402

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared',
                       'constants.json')) as _f:
    BASE = json.load(_f)['schemaBase']

DYN = '/DevMgmt/ConsumableConfigDyn.xml'
DOCUMENTS = {'/DevMgmt/ConsumableConfigCap.xml': 'ConsumableConfigCap',
             DYN: 'ConsumableConfigDyn',
             '/DevMgmt/ShopForSupplies.xml': 'ShopForSuppliesRequest',
             '/DevMgmt/ProductUsageDyn.xml': 'ProductUsageDyn'}


def local(tag):
    return tag.rsplit('}', 1)[-1]


def texts(root, name):
    return [(e.text or '').strip() for e in root.iter() if local(e.tag) == name]


def payload(inner):
    ns = BASE + '/schemas/imaging/con/kovr/consumableconfigdyn/2007/11/19'
    dd = BASE + '/schemas/imaging/con/dictionaries/1.0/'
    return ('<ConsumableConfigDyn xmlns="%s" xmlns:dd="%s">%s</ConsumableConfigDyn>'
            % (ns, dd, inner)).encode()


class ConsumablesTests(FleetTestCase):
    FLEET = {'printers': [{}, {'consumables': None},
                          {'consumables': {'numUserReplaceable': 'many', 'supplies': [
                              {'type': 'ink', 'color': c, 'state': 'ok'} for c in 'KCMYKCMY']}}]}

    def get(self, path, i=0):
        status, _, body = self.fleet.http('GET', path, i)
        self.assertEqual(status, 200, path)
        return ET.fromstring(body)

    def test_documents_are_announced_and_served_with_their_roots(self):
        tree = ET.tostring(self.get('/DevMgmt/DiscoveryTree.xml')).decode()
        for path, root in DOCUMENTS.items():
            self.assertIn(path, tree)
            self.assertEqual(local(self.get(path).tag), root)

    def test_a_printer_without_consumables_announces_and_serves_none(self):
        tree = ET.tostring(self.get('/DevMgmt/DiscoveryTree.xml', 1)).decode()
        for path in DOCUMENTS:
            self.assertNotIn(path, tree)
            self.assertEqual(self.fleet.http('GET', path, 1)[0], 404)

    def test_fleet_options_vary_the_supplies_and_the_count(self):
        root = self.get(DYN, 2)
        self.assertEqual(texts(root, 'NumOfUserReplaceableConsumables'), ['many'])
        self.assertEqual(len([e for e in root if local(e.tag) == 'ConsumableInfo']), 8)

    def test_acknowledgement_and_anti_theft_are_applied_and_bad_payloads_refused(self):
        before = self.get(DYN)
        self.assertIn('refilled', texts(before, 'ConsumableState'))
        ack = ('<ConsumableInfo><dd:ConsumableLabelCode>C</dd:ConsumableLabelCode>'
               '<dd:ConsumableStateAvailableActions><dd:ConsumableState>refilled</dd:ConsumableState>'
               '<dd:SelectedAction>continue</dd:SelectedAction></dd:ConsumableStateAvailableActions>'
               '</ConsumableInfo><ProductConsumableInfo><dd:AntiTheftMode>enabled</dd:AntiTheftMode>'
               '</ProductConsumableInfo>')
        self.assertEqual(self.fleet.http('PUT', DYN, body=payload(ack))[0], 204)
        after = self.get(DYN)
        self.assertEqual(texts(after, 'SelectedAction'), [])
        self.assertEqual(len([e for e in after.iter() if local(e.tag) == 'ConsumableStateAvailableActions']), 0)
        self.assertEqual(texts(after, 'AntiTheftMode'), ['enabled'])
        for bad in (b'<x/>', b'<ConsumableConfigDyn', payload(
                '<ProductConsumableInfo><dd:AntiTheftMode>Enabled</dd:AntiTheftMode></ProductConsumableInfo>')):
            self.assertEqual(self.fleet.http('PUT', DYN, body=bad)[0], 400)
        self.assertEqual(texts(self.get(DYN), 'AntiTheftMode'), ['enabled'])

    def test_knobs_take_single_documents_away(self):
        self.fleet.ctl('POST', '/printers/0/knobs', {'noProductUsage': True})
        try:
            self.assertEqual(self.fleet.http('GET', '/DevMgmt/ProductUsageDyn.xml')[0], 404)
            self.assertEqual(self.fleet.http('GET', DYN)[0], 200)
        finally:
            self.fleet.ctl('POST', '/printers/0/knobs', {'noProductUsage': None})


if __name__ == '__main__':
    unittest.main()
