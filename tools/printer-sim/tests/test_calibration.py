import json
import os
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import FleetTestCase  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, '..', '..', 'shared', 'constants.json')) as _f:
    BASE = json.load(_f)['schemaBase']
with open(os.path.join(HERE, '..', '..', '..', 'schemas', 'data', 'config.json')) as _f:
    CAL = BASE + [n['path'] for n in json.load(_f)['namespaces'] if n['prefix'] == 'cal'][0]
JOBS = BASE + '/schemas/imaging/con/kovr/jobs/2009/04/30'


def state_payload(state):
    return ('<cal:CalibrationState xmlns:cal="%s">%s</cal:CalibrationState>' % (CAL, state)).encode()


def selected_payload(choices):
    items = ''.join('<cal:SelectedPattern><cal:Identifier><cal:Id>%d</cal:Id></cal:Identifier>'
                    '<cal:Choice><cal:Identifier><cal:Id>%d</cal:Id></cal:Identifier></cal:Choice>'
                    '</cal:SelectedPattern>' % c for c in choices)
    return ('<cal:ManualSelectedPatterns xmlns:cal="%s">%s</cal:ManualSelectedPatterns>' % (CAL, items)).encode()


def local(tag):
    return tag.rsplit('}', 1)[-1]


class CalibrationTests(FleetTestCase):
    FLEET = {'printers': [{'calibration': {'mode': 'automatic', 'stepSeconds': 0.2}},
                          {'calibration': {'mode': 'semiAutomatic', 'stepSeconds': 0.2}},
                          {'calibration': {'mode': 'manual', 'stepSeconds': 0.2, 'patterns': 2}},
                          {'calibration': {'mode': None}},
                          {'calibration': {'mode': 'semiAutomatic', 'stepSeconds': 0.2}}]}

    def start(self, i):
        status, headers, _ = self.fleet.http('POST', '/Calibration/Session', i, body=state_payload('Printing'))
        self.assertEqual(status, 201)
        location = headers['location']
        return '/' + location.split('/', 3)[3]

    def session_job(self, i, job):
        status, _, body = self.fleet.http('GET', job, i)
        self.assertEqual(status, 200)
        root = ET.fromstring(body)
        access = [e for e in root if local(e.tag) == 'CalibrationStateAccess'][0]
        state = [e.text for e in access if local(e.tag) == 'CalibrationState'][0]
        link = [e for e in access.iter() if local(e.tag) == 'ResourceURI'][0].text
        job_state = [e.text for e in root if local(e.tag) == 'JobState'][0]
        return job_state, state, link

    def wait_for(self, i, job, wanted, limit=10):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            seen = self.session_job(i, job)
            if seen[1] == wanted:
                return seen
            time.sleep(0.05)
        self.fail('session of %s never reached %s' % (job, wanted))

    def printer_state(self, i):
        status, _, body = self.fleet.http('GET', '/Calibration/State', i)
        self.assertEqual(status, 200)
        return ET.fromstring(body).text

    def test_manifest_is_announced_only_with_a_mode(self):
        for i, announced in ((0, True), (3, False)):
            _, _, tree = self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml', i)
            self.assertEqual(b'qmTovnCalibrationManifest' in tree, announced)
        status, _, manifest = self.fleet.http('GET', '/Calibration/CalibrationManifest.xml', 0)
        self.assertEqual(status, 200)
        self.assertIn(b'ManualSelectedPatterns', manifest)
        self.assertEqual(self.fleet.http('GET', '/Calibration/State', 3)[0], 404)

    def test_automatic_session_scans_and_becomes_valid(self):
        job = self.start(0)
        job_state, state, link = self.session_job(0, job)
        self.assertEqual((job_state, state), ('Processing', 'Printing'))
        self.assertTrue(link.startswith('/Calibration/Session/'))
        self.assertEqual(self.wait_for(0, job, 'CalibrationValid')[0], 'Completed')
        self.assertEqual(self.printer_state(0), 'CalibrationValid')

    def test_semi_automatic_session_waits_for_the_scan(self):
        job = self.start(1)
        _, _, link = self.wait_for(1, job, 'ScanRequested')
        self.assertEqual(self.printer_state(1), 'ScanRequested')
        self.assertEqual(self.fleet.http('PUT', link, 1, body=state_payload('Scanning'))[0], 204)
        self.assertEqual(self.wait_for(1, job, 'CalibrationValid')[0], 'Completed')

    def test_manual_session_takes_a_choice_per_pattern(self):
        job = self.start(2)
        _, _, link = self.wait_for(2, job, 'ParmsRequested')
        status, _, body = self.fleet.http('GET', link + '/ManualSupportedPatterns', 2)
        self.assertEqual(status, 200)
        self.assertEqual(len([e for e in ET.fromstring(body) if local(e.tag) == 'SupportedPattern']), 2)
        # An unchosen pattern (Id -1) or a missing one is refused.
        for bad in ([(1, -1), (2, 3)], [(1, 2)]):
            self.assertEqual(self.fleet.http('PUT', link + '/ManualSelectedPatterns', 2,
                                             body=selected_payload(bad))[0], 400)
        self.assertEqual(self.fleet.http('PUT', link + '/ManualSelectedPatterns', 2,
                                         body=selected_payload([(1, 4), (2, 2)]))[0], 204)
        self.assertEqual(self.session_job(2, job)[:2], ('Completed', 'CalibrationValid'))
        # Undone on request after completion.
        self.assertEqual(self.fleet.http('PUT', link, 2, body=state_payload('CalibrationRequired'))[0], 204)
        self.assertEqual(self.printer_state(2), 'CalibrationRequired')

    def test_cancelled_session_job_requires_calibration_again(self):
        job = self.start(4)
        self.assertEqual(self.fleet.http('POST', '/Calibration/Session', 4, body=state_payload('Printing'))[0], 409)
        cancel = ('<jobs:Job xmlns:jobs="%s"><jobs:JobUrl>%s</jobs:JobUrl><jobs:JobState>Canceled'
                  '</jobs:JobState></jobs:Job>' % (JOBS, job)).encode()
        self.assertEqual(self.fleet.http('PUT', job, 4, body=cancel)[0], 204)
        self.assertEqual(self.session_job(4, job)[:2], ('Canceled', 'CalibrationRequired'))
        self.assertEqual(self.printer_state(4), 'CalibrationRequired')


if __name__ == '__main__':
    unittest.main()
