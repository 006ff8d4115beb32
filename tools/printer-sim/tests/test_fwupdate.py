import json
import os
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from simfleet import FleetTestCase  # noqa: E402
from printersim import fwupdate  # noqa: E402
from printersim.fwupdate import FirmwareUpdateService, SettingsError  # noqa: E402

WEB = fwupdate.WEB_PATHS
KOVR = fwupdate.KOVR_PATHS


class FakeClock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class FakePrinter:
    next_revision = 'SIMFW_NEXT'

    def __init__(self):
        self.installs = []

    def start_install(self, target, seconds, start=None):
        self.installs.append((target, seconds, start))


def service(cfg):
    clock = FakeClock()
    printer = FakePrinter()
    return FirmwareUpdateService(printer, cfg, clock), clock, printer


class StateMachineTests(unittest.TestCase):
    def test_check_ends_in_the_configured_answer(self):
        for cfg, status, error in (({}, 'available', None),
                                   ({'offer': None}, 'notAvailable', None),
                                   ({'checkError': 'ServerBusy'}, 'checkFailed', 'ServerBusy')):
            with self.subTest(cfg=cfg):
                fwu, clock, _ = service(dict(cfg, checkSeconds=2))
                self.assertTrue(fwu.act('check'))
                clock.now += 1.9
                fwu.settle()
                self.assertEqual(fwu.status, 'checking')
                self.assertFalse(fwu.act('check'))  # busy
                clock.now += 0.2
                fwu.settle()
                self.assertEqual((fwu.status, fwu.error), (status, error))

    def test_download_steps_then_install_at_the_right_times(self):
        fwu, clock, printer = service({'status': 'available', 'installSeconds': 3,
                                       'download': {'stepPercent': 25, 'stepSeconds': 1}})
        self.assertEqual(fwu.open_session(), 1)
        seen = []
        for _ in range(5):
            fwu.settle()
            seen.append((fwu.status, fwu.percent))
            clock.now += 1
        self.assertEqual(seen, [('downloading', 0), ('downloading', 25), ('downloading', 50),
                                ('downloading', 75), ('downloading', 100)])
        fwu.settle()
        self.assertEqual(fwu.status, 'installReady')
        self.assertEqual(printer.installs, [(('SIMFW_NEXT', None), 3, 105.0)])
        clock.now += 3
        fwu.settle()
        self.assertEqual(fwu.status, 'installSuccess')

    def test_download_stalls_falls_back_or_fails_as_configured(self):
        self.assertEqual(fwupdate.download_steps({'stepPercent': 20, 'fallBackAt': 60,
                                                  'fallBackTo': 30}),
                         ([0, 20, 40, 60, 30, 50, 70, 90, 100], 'done'))
        fwu, clock, _ = service({'status': 'available',
                                 'download': {'stallAt': 20, 'stepSeconds': 1}})
        fwu.open_session()
        clock.now += 60
        fwu.settle()
        self.assertEqual((fwu.status, fwu.percent), ('downloading', 20))
        fwu, clock, printer = service({'status': 'available', 'download': {
            'failAt': 30, 'stepSeconds': 1, 'error': 'InvalidBlob'}})
        fwu.open_session()
        clock.now += 10
        fwu.settle()
        self.assertEqual((fwu.status, fwu.error), ('downloadFailed', 'InvalidBlob'))
        self.assertEqual(printer.installs, [])

    def test_cancel_reset_and_a_reset_that_does_not_take(self):
        fwu, clock, _ = service({'status': 'available', 'cancelSeconds': 1})
        self.assertFalse(fwu.act('cancel'))  # nothing running
        fwu.open_session()
        self.assertTrue(fwu.act('cancel'))
        self.assertEqual(fwu.status, 'cancelling')
        self.assertIsNone(fwu.open_session())
        clock.now += 1
        fwu.settle()
        self.assertEqual((fwu.status, fwu.session), ('idle', 0))
        fwu, _, _ = service({'status': 'downloadPreparation'})
        fwu.act('reset')
        self.assertEqual(fwu.status, 'idle')
        fwu, _, _ = service({'status': 'checkFailed', 'resetKeeps': True})
        fwu.act('reset')
        self.assertEqual(fwu.status, 'checkFailed')

    def test_session_is_lost_at_the_configured_percentage(self):
        fwu, clock, _ = service({'status': 'available',
                                 'download': {'stepSeconds': 1, 'sessionLostAt': 20}})
        number = fwu.open_session()
        self.assertTrue(fwu.session_readable(number))
        self.assertFalse(fwu.session_readable(number + 1))
        clock.now += 2
        self.assertFalse(fwu.session_readable(number))

    def test_bad_settings_are_refused(self):
        for cfg in ({'status': 'sleeping'}, {'interfaces': ['ftp']}, {'checkSeconds': -1},
                    {'download': {'stepPercent': 0}}, {'download': {'fallBackAt': 50}},
                    {'automaticCheck': 'on'}, {'kovrManifestKey': 'other'}):
            with self.subTest(cfg=cfg):
                with self.assertRaises(SettingsError):
                    service(cfg)


def root_children(body):
    root = ET.fromstring(body)
    return root.tag.rsplit('}', 1)[-1], {e.tag.rsplit('}', 1)[-1]: e.text for e in root}


def web_payload(child, value):
    return ('<fwu:WebFirmwareUpdateState xmlns:fwu="%s"><fwu:%s>%s</fwu:%s>'
            '</fwu:WebFirmwareUpdateState>' % (fwupdate.NS['fwu'], child, value, child)).encode()


def kovr_payload(root, children):
    inner = ''.join('<fwudyn:%s>%s</fwudyn:%s>' % (k, v, k) for k, v in children.items())
    return ('<fwudyn:%s xmlns:fwudyn="%s">%s</fwudyn:%s>'
            % (root, fwupdate.NS['fwudyn'], inner, root)).encode()


class FirmwareUpdateHttpTests(FleetTestCase):
    FLEET = {'printers': [
        {'firmwareRevision': 'SIMFW_OLD', 'nextRevision': 'SIMFW_NEW',
         'firmwareUpdate': {'checkSeconds': 0.2, 'installSeconds': 0.3,
                            'automaticCheck': None, 'automaticUpdate': 'enabled',
                            'download': {'stepPercent': 50, 'stepSeconds': 0.3}}},
        {'firmwareUpdate': {'interfaces': ['kovr'], 'kovrManifestKey': 'qmFirmwareUpdateManifest'}},
        {}]}

    def wait_for(self, path, wanted, i=0, seconds=10):
        deadline = time.monotonic() + seconds
        seen = []
        while time.monotonic() < deadline:
            status, _, body = self.fleet.http('GET', path, i)
            self.assertEqual(status, 200)
            children = root_children(body)[1]
            seen.append((children.get('Status'), children.get('ProgressPercentage')))
            if children.get('Status') == wanted:
                return seen
            time.sleep(0.05)
        self.fail('%s never reached %s: %s' % (path, wanted, seen[-5:]))

    def test_discovery_tree_announces_the_configured_manifests(self):
        announced = []
        for i in range(3):
            body = self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml', i)[2]
            announced.append([e.text for e in ET.fromstring(body).iter()
                              if e.tag.endswith('}ResourceType') and 'irmware' in (e.text or '')])
        self.assertEqual(announced, [[fwupdate.WEB_MANIFEST, fwupdate.KOVR_MANIFEST],
                                     [fwupdate.KOVR_MANIFEST_OLD], []])
        self.assertEqual(self.fleet.http('GET', WEB['manifest'], 1)[0], 404)

    def test_web_update_from_check_to_the_new_revision(self):
        self.fleet.ctl('POST', '/printers/0/state', {'firmwareUpdate': json.loads(json.dumps(
            self.FLEET['printers'][0]['firmwareUpdate']))})
        self.assertEqual(self.fleet.http('POST', WEB['WebFirmwareUpdateSession'])[0], 409)
        self.assertEqual(self.fleet.http('PUT', WEB['WebFirmwareUpdateAction'],
                                         body=web_payload('UpdateAction', 'check'))[0], 204)
        self.wait_for(WEB['WebFirmwareUpdateState'], 'available')
        status, headers, _ = self.fleet.http('POST', WEB['WebFirmwareUpdateSession'])
        self.assertEqual(status, 201)
        session = headers['location'].split(':%d' % self.fleet.port('http'), 1)[1]
        self.assertTrue(session.startswith(WEB['WebFirmwareUpdateSession'] + '/'))
        seen = self.wait_for(session, 'installReady')
        self.assertIn(('downloading', '50'), seen)
        self.wait_for(WEB['WebFirmwareUpdateState'], 'installSuccess')
        body = self.fleet.http('GET', '/DevMgmt/ProductConfigDyn.xml')[2]
        self.assertIn(b'SIMFW_NEW', body)

    def test_switches_read_and_written(self):
        self.fleet.ctl('POST', '/printers/0/state', {'firmwareUpdate': {'automaticCheck': None}})
        _, children = root_children(self.fleet.http('GET', KOVR['FirmwareUpdateConfig'])[2])
        self.assertEqual(children, {'AutomaticUpdate': 'disabled'})
        self.assertEqual(self.fleet.http('PUT', KOVR['FirmwareUpdateConfig'], body=kovr_payload(
            'FirmwareUpdateConfig', {'AutomaticCheck': 'enabled', 'AutomaticUpdate': 'enabled'}))[0],
            204)
        self.assertEqual(self.fleet.http('PUT', WEB['WebFirmwareUpdateState'],
                                         body=web_payload('AutomaticUpdate', 'disabled'))[0], 204)
        _, children = root_children(self.fleet.http('GET', KOVR['FirmwareUpdateConfig'])[2])
        self.assertEqual(children, {'AutomaticCheck': 'enabled', 'AutomaticUpdate': 'disabled'})
        for path, body in ((KOVR['FirmwareUpdateConfig'],
                            kovr_payload('FirmwareUpdateConfig', {'AutomaticCheck': 'maybe'})),
                           (KOVR['FirmwareUpdateAction'],
                            kovr_payload('FirmwareUpdateState', {'UpdateAction': 'explode'})),
                           (WEB['WebFirmwareUpdateAction'], b'<broken')):
            with self.subTest(path=path):
                self.assertEqual(self.fleet.http('PUT', path, body=body)[0], 400)

    def test_kovr_actions_drive_the_same_service(self):
        self.fleet.ctl('POST', '/printers/0/state', {'firmwareUpdate': {'status': 'downloadPreparation'}})
        _, children = root_children(self.fleet.http('GET', KOVR['FirmwareUpdateState'])[2])
        self.assertEqual(children['Status'], 'downloadPreparation')
        self.assertEqual(self.fleet.http('PUT', KOVR['FirmwareUpdateAction'], body=kovr_payload(
            'FirmwareUpdateState', {'UpdateAction': 'reset'}))[0], 204)
        _, children = root_children(self.fleet.http('GET', WEB['WebFirmwareUpdateState'])[2])
        self.assertEqual(children['Status'], 'idle')
        _, details = self.fleet.ctl('GET', '/printers/0')
        self.assertEqual(details['firmwareUpdate']['actions'], ['reset'])


if __name__ == '__main__':
    unittest.main()
