import json
import os
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import FleetTestCase  # noqa: E402

CONSTANTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared',
                         'constants.json')
with open(CONSTANTS) as _f:
    JOBS = json.load(_f)['schemaBase'] + '/schemas/imaging/con/kovr/jobs/2009/04/30'


def cancel_payload(path):
    return ('<jobs:Job xmlns:jobs="%s"><jobs:JobUrl>%s</jobs:JobUrl>'
            '<jobs:JobState>Canceled</jobs:JobState></jobs:Job>' % (JOBS, path)).encode()


class SeededJobTests(FleetTestCase):
    FLEET = {'printers': [{'jobs': [{'category': 'Scan'},
                                    {'state': 'Suspended'},
                                    {'state': None},
                                    {'state': 'Processing', 'seconds': 0}]}]}

    def setUp(self):
        self.fleet.ctl('POST', '/printers/0/knobs', {'refuseJobCancel': None})

    def jobs(self):
        status, _, body = self.fleet.http('GET', '/Jobs/JobList')
        self.assertEqual(status, 200)
        out = []
        for job in ET.fromstring(body).findall('{%s}Job' % JOBS):
            out.append({e.tag.split('}')[1]: e.text for e in job})
        return out

    def test_seeded_jobs_are_listed_with_their_category_and_state(self):
        self.fleet.ctl('POST', '/printers/0/state', {'jobs': [
            {'category': 'Scan'}, {'state': 'Suspended'}, {'state': None},
            {'state': 'Processing', 'seconds': 0}]})
        jobs = self.jobs()
        self.assertEqual([(j['JobCategory'], j.get('JobState')) for j in jobs],
                         [('Scan', 'Processing'), ('Print', 'Suspended'), ('Print', None),
                          ('Print', 'Completed')])
        self.assertEqual(len({j['JobUrl'] for j in jobs}), 4)

    def test_unknown_category_or_state_is_refused(self):
        for spec in ({'category': 'Fold'}, {'state': 'Sleeping'}):
            with self.subTest(spec=spec):
                status, _ = self.fleet.ctl('POST', '/printers/0/state', {'jobs': [spec]})
                self.assertEqual(status, 400)

    def test_a_held_job_runs_until_released(self):
        self.fleet.ctl('POST', '/printers/0/state', {'jobs': [{}]})
        url = self.jobs()[0]['JobUrl']
        number = url.rsplit('/', 1)[1]
        self.assertEqual([j['JobState'] for j in self.jobs()], ['Processing'])
        status, job = self.fleet.ctl('POST', '/printers/0/jobs/' + number, {'seconds': 0})
        self.assertEqual((status, job['url']), (200, url))
        self.assertEqual([j['JobState'] for j in self.jobs()], ['Completed'])
        self.assertEqual(self.fleet.ctl('POST', '/printers/0/jobs/999', {'seconds': 0})[0], 400)

    def test_refused_cancel_leaves_the_job_and_is_recorded(self):
        self.fleet.ctl('POST', '/printers/0/state', {'jobs': [{}, {}]})
        first, second = [j['JobUrl'] for j in self.jobs()]
        self.fleet.ctl('POST', '/printers/0/knobs', {'refuseJobCancel': [first]})
        self.assertEqual(self.fleet.http('PUT', first, body=cancel_payload(first))[0], 409)
        self.assertEqual(self.fleet.http('PUT', second, body=cancel_payload(second))[0], 204)
        self.assertEqual([j['JobState'] for j in self.jobs()], ['Processing', 'Canceled'])
        _, puts = self.fleet.ctl('GET', '/printers/0/puts')
        self.assertEqual([p['path'] for p in puts[-2:]], [first, second])


if __name__ == '__main__':
    unittest.main()
