import os
import sys
import unittest
import xml.etree.ElementTree as ET
from urllib.parse import quote

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import Fleet, FleetTestCase  # noqa: E402

WIFI = '/IoMgmt/Adapters/Wifi0'


def local(tag):
    return tag.rsplit('}', 1)[-1]


def texts(root, name):
    return [(e.text or '') for e in root.iter() if local(e.tag) == name]


class NetConfigTests(FleetTestCase):
    FLEET = {'printers': [{'netConfig': {'cloud': {'registerPolls': 1}}}]}

    def setUp(self):
        self.fleet.ctl('DELETE', '/printers/0/requests')

    def get(self, path):
        status, _, body = self.fleet.http('GET', path)
        self.assertEqual(status, 200, path)
        return ET.fromstring(body)

    def put(self, path, body):
        return self.fleet.http('PUT', path, body=body.encode('utf-8'))[0]

    def test_discovery_tree_announces_every_area(self):
        root = self.get('/DevMgmt/DiscoveryTree.xml')
        types = texts(root, 'ResourceType')
        for t in ('kovr:qmKovrIoMgmt', 'kovr:qmQuenpostManifest', 'kovr:qmKovrConsumableSubscriptionManifest',
                  'kovr:qmKovrDiskDriveManifest', 'kovr:qmKovrNetAppsCap', 'kovr:qmKovrNetAppsDyn',
                  'kovr:qmKovrMediaHandlingCap'):
            self.assertIn(t, types)

    def test_io_manifest_lists_the_per_network_template_under_the_wifi_adapter(self):
        manifest = self.get('/IoMgmt/IoMgmtManifest.xml')
        self.assertEqual(local(manifest.tag), 'Manifest')
        self.assertIn('/WifiNetworks/SSID={SSID}', texts(manifest, 'ResourceURI'))
        adapters = self.get('/IoMgmt/Adapters')
        self.assertEqual(texts(adapters, 'DeviceConnectivityPortType'), ['ethernet', 'wifiEmbedded'])

    def test_radio_off_scans_nothing_until_powered_on(self):
        self.put(WIFI, '<io:Adapter xmlns:io="x" xmlns:dd="y"><io:HardwareConfig><dd:Power>off</dd:Power>'
                       '</io:HardwareConfig></io:Adapter>')
        self.assertEqual(texts(self.get(WIFI + '/WifiNetworks'), 'SSID'), [])
        self.assertEqual(204, self.put(WIFI, '<Adapter><HardwareConfig><Power>on</Power></HardwareConfig></Adapter>'))
        ssids = [bytes.fromhex(s).decode('utf-8') for s in texts(self.get(WIFI + '/WifiNetworks'), 'SSID')]
        self.assertEqual(ssids, ['Café-Ω', 'Lab Net'])
        one = self.get(WIFI + '/WifiNetworks/SSID=' + quote('Café-Ω'))
        self.assertEqual([bytes.fromhex(s).decode('utf-8') for s in texts(one, 'SSID')], ['Café-Ω'])

    def test_active_profile_put_is_applied_and_recorded_byte_for_byte(self):
        body = ('<?xml version="1.0"?><Profile><AdapterProfile><WifiProfile><SSID>%s</SSID>'
                '<CommunicationMode>infrastructure</CommunicationMode><EncryptionType>WPA2</EncryptionType>'
                '<AuthenticationMode>WPA_PSK</AuthenticationMode></WifiProfile></AdapterProfile></Profile>'
                % 'Café-Ω'.encode('utf-8').hex().upper())
        self.assertEqual(204, self.put(WIFI + '/Profiles/Active', body))
        _, puts = self.fleet.ctl('GET', '/printers/0/puts')
        self.assertEqual(puts[-1]['body'], body)
        self.assertEqual(puts[-1]['applied']['SSID'], 'Café-Ω')
        profile = self.get(WIFI + '/Profiles/Active')
        self.assertEqual(texts(profile, 'EncryptionType'), ['WPA2'])
        self.assertEqual(400, self.put(WIFI + '/Profiles/Active', '<Profile><AdapterProfile><WifiProfile>'
                                       '<SSID>zz</SSID></WifiProfile></AdapterProfile></Profile>'))

    def test_proxy_round_trip_and_bad_port(self):
        self.assertEqual(204, self.put('/DevMgmt/NetAppsDyn.xml', '<NetAppsDyn><ProxyConfig><ResourceURI>p.example'
                                       '</ResourceURI><Port>8080</Port><UserName>u</UserName><Password>pw</Password>'
                                       '</ProxyConfig></NetAppsDyn>'))
        self.assertEqual(texts(self.get('/DevMgmt/NetAppsDyn.xml'), 'Port'), ['8080'])
        self.assertEqual(400, self.put('/DevMgmt/NetAppsDyn.xml',
                                       '<NetAppsDyn><ProxyConfig><Port>80x</Port></ProxyConfig></NetAppsDyn>'))

    def test_cloud_registration_moves_through_registering(self):
        dyn = '/Quenpost/QuenpostConfigDyn.xml'
        self.assertEqual(texts(self.get(dyn), 'RegistrationState'), ['unregistered'])
        self.assertEqual(204, self.put(dyn, '<QuenpostConfigDyn><RegistrationState>registering</RegistrationState>'
                                            '</QuenpostConfigDyn>'))
        self.assertEqual(texts(self.get(dyn), 'RegistrationState'), ['registering'])
        root = self.get(dyn)
        self.assertEqual(texts(root, 'RegistrationState'), ['registered'])
        self.assertEqual(texts(root, 'PrinterID'), ['sim-cloud-0001'])

    def test_consent_writes_and_empty_document_is_refused(self):
        path = '/Quenpost/UsageDataCollectionSetting.xml'
        self.assertEqual(204, self.put(path, '<UsageDataCollectionSetting><UserConsent>optedIn</UserConsent>'
                                             '</UsageDataCollectionSetting>'))
        self.assertEqual(texts(self.get(path), 'UserConsent'), ['optedIn'])
        self.assertEqual(400, self.put(path, '<UsageDataCollectionSetting/>'))

    def test_subscription_media_and_disk_documents(self):
        self.assertEqual(texts(self.get('/ConsumableSubscription/Info.xml'), 'Status'), ['active'])
        self.assertEqual(texts(self.get('/DevMgmt/MediaHandlingCap.xml'), 'MediaHandlingDeviceFunctionType'),
                         ['print', 'scan', 'adf'])
        cap = self.get('/DiskDrive/DiskDriveCap.xml')
        self.assertEqual([e.attrib.get('length') for e in cap.iter() if local(e.tag) == 'DeviceId'], ['64'])


class AreasOffTests(unittest.TestCase):
    def test_a_printer_without_areas_announces_none(self):
        fleet = Fleet(fleet={'printers': [{'netConfig': {'areas': []}}]})
        try:
            body = fleet.http('GET', '/DevMgmt/DiscoveryTree.xml')[2]
            self.assertNotIn(b'qmKovrIoMgmt', body)
            self.assertEqual(404, fleet.http('GET', '/IoMgmt/Adapters')[0])
        finally:
            fleet.stop()


if __name__ == '__main__':
    unittest.main()
