import http.client
import json
import os
import sys
import time
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simfleet import FleetTestCase  # noqa: E402

CONSTANTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'shared',
                         'constants.json')
with open(CONSTANTS) as _f:
    BASE = json.load(_f)['schemaBase']

DD = BASE + '/schemas/imaging/con/dictionaries/1.0/'
KOVR = BASE + '/schemas/imaging/con/kovr/2007/09/21'
PRDCFGDYN = BASE + '/schemas/imaging/con/kovr/productconfigdyn/2007/11/05'
PRDCFGDYN2 = BASE + '/schemas/imaging/con/kovr/productconfigdyn/2009/03/16'
PRDCFGCAP = BASE + '/schemas/imaging/con/kovr/productconfigcap/2007/11/05'
PRDCFGCAP2 = BASE + '/schemas/imaging/con/kovr/productconfigcap/2009/03/16'
PSDYN = BASE + '/schemas/imaging/con/kovr/productstatusdyn/2007/10/31'
PSCAT = BASE + '/schemas/imaging/con/kovr/productstatuscategories/2007/10/31'
AD = BASE + '/schemas/imaging/con/kovr/alertdetails/2007/10/31'
IPCAP = BASE + '/schemas/imaging/con/kovr/internalprintcap/2008/03/21'
IPDYN = BASE + '/schemas/imaging/con/kovr/internalprintdyn/2008/03/21'
JOBS = BASE + '/schemas/imaging/con/kovr/jobs/2009/04/30'
MAN = BASE + '/schemas/imaging/con/kovr/manifest/2009/03/24'
MAP = BASE + '/schemas/imaging/con/kovr/resourcemap/2009/01/27'


def q(ns, name):
    return '{%s}%s' % (ns, name)


def text(root, *path):
    e = root
    for ns, name in path:
        e = e.find(q(ns, name))
        if e is None:
            return None
    return e.text


FLEET = {'printers': [{
    'serialNumber': 'QS12345678', 'model': 'QM Tessera Sim 8600', 'firmwareRevision': 'FW_A_1',
    'firmwareDownloadId': '0A1B', 'statuses': ['inPowerSave', 'ready'],
    'alerts': [{'id': 'cartridgeLow', 'severity': 'Warning',
                'details': {'markerColor': ['Cyan'], 'userAction': ['acknowledgeConsumableState']}},
               {'id': 'jamInPrinter', 'severity': 'Error'}],
    'jobSeconds': 0.3}, {}]}


class DocumentTests(FleetTestCase):
    FLEET = FLEET

    def get_xml(self, path, transport='http'):
        status, headers, body = self.fleet.http('GET', path, transport=transport)
        self.assertEqual(status, 200, path)
        self.assertIn('etag', headers)
        return ET.fromstring(body), headers

    def discovery(self):
        root, _ = self.get_xml('/DevMgmt/DiscoveryTree.xml')
        trees = {text(t, (DD, 'ResourceType')): text(t, (DD, 'ResourceURI'))
                 for t in root.findall(q(KOVR, 'SupportedTree'))}
        ifcs = {text(t, (DD, 'ResourceType')): text(t, (KOVR, 'ManifestURI'))
                for t in root.findall(q(KOVR, 'SupportedIfc'))}
        return root, trees, ifcs

    def test_every_announced_document_has_its_root_and_namespace(self):
        root, trees, ifcs = self.discovery()
        self.assertEqual(root.tag, q(KOVR, 'DiscoveryTree'))
        self.assertEqual(text(root, (DD, 'Version'), (DD, 'Revision')), '2.0')
        expected = {
            'kovr:qmKovrProductConfigDyn': q(PRDCFGDYN2, 'ProductConfigDyn'),
            'kovr:qmKovrProductConfigCap': q(PRDCFGCAP2, 'ProductConfigCap'),
            'kovr:qmKovrProductStatusDyn': q(PSDYN, 'ProductStatusDyn'),
            'ipcap:InternalPrintCap': q(IPCAP, 'InternalPrintCap'),
        }
        for rtype, tag in expected.items():
            with self.subTest(rtype=rtype):
                doc, _ = self.get_xml(trees[rtype])
                self.assertEqual(doc.tag, tag)
        self.assertEqual(trees['job:Jobs'], '/Jobs/JobList')
        self.assertEqual(trees['ipdyn:InternalPrintDyn'], '/DevMgmt/InternalPrintDyn.xml')
        manifest, _ = self.get_xml(ifcs['kovr:qmKovrIoMgmt'])
        self.assertEqual(manifest.tag, q(MAN, 'Manifest'))
        nodes = manifest.findall('%s/%s' % (q(MAP, 'ResourceMap'), q(MAP, 'ResourceNode')))
        self.assertTrue(nodes)
        for n in nodes:
            self.assertIsNotNone(n.find('%s/%s' % (q(MAP, 'ResourceLink'), q(DD, 'ResourceURI'))))

    def test_https_serves_the_same_tree_with_the_announced_certificate(self):
        root, _ = self.get_xml('/DevMgmt/DiscoveryTree.xml', transport='https')
        self.assertEqual(root.tag, q(KOVR, 'DiscoveryTree'))
        import ssl
        ctx = ssl.create_default_context(cafile=self.fleet.cert)
        conn = http.client.HTTPSConnection(self.fleet.address(), self.fleet.port('https'),
                                           timeout=10, context=ctx)
        conn.request('GET', '/DevMgmt/ProductStatusDyn.xml')
        self.assertEqual(conn.getresponse().status, 200)
        conn.close()

    def test_product_identity(self):
        doc, _ = self.get_xml('/DevMgmt/ProductConfigDyn.xml')
        info = doc.find(q(PRDCFGDYN, 'ProductInformation'))
        self.assertEqual(text(info, (DD, 'Version'), (DD, 'Revision')), 'FW_A_1')
        self.assertEqual(text(info, (DD, 'SerialNumber')), 'QS12345678')
        self.assertEqual(text(info, (DD, 'MakeAndModel')), 'QM Tessera Sim 8600')
        self.assertEqual(text(info, (DD, 'FirmwareDownloadID')), '0A1B')
        settings = doc.find(q(PRDCFGDYN2, 'ProductSettings'))
        self.assertEqual(text(settings, (DD, 'AutoOffTime')), 'never')
        cap, _ = self.get_xml('/DevMgmt/ProductConfigCap.xml')
        auto = cap.find('%s/%s' % (q(PRDCFGCAP2, 'ProductSettingsCap'),
                                   q(PRDCFGCAP, 'AutoOffTimeSupport')))
        self.assertEqual(len(auto), 29)

    def test_status_and_alerts(self):
        doc, _ = self.get_xml('/DevMgmt/ProductStatusDyn.xml')
        cats = [s.find(q(PSCAT, 'StatusCategory')).text for s in doc.findall(q(PSDYN, 'Status'))]
        self.assertEqual(cats, ['inPowerSave', 'ready'])
        alerts = doc.findall('%s/%s' % (q(PSDYN, 'AlertTable'), q(PSDYN, 'Alert')))
        self.assertEqual([a.find(q(AD, 'ProductStatusAlertID')).text for a in alerts],
                         ['cartridgeLow', 'jamInPrinter'])
        details = alerts[0].find(q(AD, 'AlertDetails'))
        self.assertEqual([local.tag for local in details],
                         [q(AD, 'AlertDetailsMarkerColor'), q(AD, 'AlertDetailsUserAction')])

    def test_unknown_status_category_is_refused_by_control(self):
        status, body = self.fleet.ctl('POST', '/printers/0/state', {'statuses': ['sleeping']})
        self.assertEqual(status, 400)
        self.assertIn('sleeping', body['error'])

    def test_etag_and_if_none_match(self):
        for path in ('/DevMgmt/DiscoveryTree.xml', '/DevMgmt/ProductConfigDyn.xml',
                     '/DevMgmt/ProductStatusDyn.xml', '/DevMgmt/InternalPrintCap.xml'):
            with self.subTest(path=path):
                status, headers, _ = self.fleet.http('GET', path)
                tag = headers['etag']
                for sent in (tag, tag.strip('"'), 'W/' + tag, '"other", ' + tag):
                    status, h2, body = self.fleet.http('GET', path, headers={'If-None-Match': sent})
                    self.assertEqual((status, body, h2.get('etag')), (304, b'', tag))
                status, _, _ = self.fleet.http('GET', path, headers={'If-None-Match': '"stale"'})
                self.assertEqual(status, 200)

    def test_etag_changes_with_the_document(self):
        _, h1, _ = self.fleet.http('GET', '/DevMgmt/ProductConfigDyn.xml', i=1)
        payload = ('<prdcfgdyn2:ProductConfigDyn xmlns:prdcfgdyn2="%s" xmlns:dd="%s">'
                   '<prdcfgdyn2:ProductSettings><dd:AutoOffTime>2hours</dd:AutoOffTime>'
                   '</prdcfgdyn2:ProductSettings></prdcfgdyn2:ProductConfigDyn>' % (PRDCFGDYN2, DD))
        status, h_put, _ = self.fleet.http('PUT', '/DevMgmt/ProductConfigDyn.xml', i=1,
                                           body=payload.encode(),
                                           headers={'Content-Type': 'text/xml'})
        self.assertEqual(status, 204)
        _, h2, body = self.fleet.http('GET', '/DevMgmt/ProductConfigDyn.xml', i=1,
                                      headers={'If-None-Match': h1['etag']})
        self.assertNotEqual(h1['etag'], h2['etag'])
        self.assertEqual(h_put['etag'], h2['etag'])
        self.assertEqual(text(ET.fromstring(body), (PRDCFGDYN2, 'ProductSettings'),
                              (DD, 'AutoOffTime')), '2hours')
        status, puts = self.fleet.ctl('GET', '/printers/1/puts')
        self.assertEqual(puts[-1]['applied'], {'AutoOffTime': '2hours'})

    def test_bad_payloads_are_refused(self):
        for path, body in (('/DevMgmt/ProductConfigDyn.xml', b'<not-closed>'),
                           ('/DevMgmt/ProductConfigDyn.xml', b'<ProductStatusDyn/>'),
                           ('/DevMgmt/InternalPrintDyn.xml', b'<x/>')):
            method = 'POST' if 'Internal' in path else 'PUT'
            with self.subTest(path=path, body=body):
                self.assertEqual(self.fleet.http(method, path, body=body)[0], 400)

    def test_internal_print_job_runs_and_can_be_canceled(self):
        payload = ('<ipdyn:InternalPrintDyn xmlns:ipdyn="%s"><ipdyn:JobType>configurationPage'
                   '</ipdyn:JobType></ipdyn:InternalPrintDyn>' % IPDYN).encode()
        status, headers, _ = self.fleet.http('POST', '/DevMgmt/InternalPrintDyn.xml', body=payload)
        self.assertEqual(status, 201)
        location = headers['location']
        prefix = 'http://%s:%d/Jobs/JobList/' % (self.fleet.address(), self.fleet.port('http'))
        self.assertTrue(location.startswith(prefix), location)
        job_path = location[len(prefix) - len('/Jobs/JobList/'):]
        job, _ = self.get_xml(job_path)
        self.assertEqual(job.tag, q(JOBS, 'Job'))
        self.assertEqual(text(job, (JOBS, 'JobUrl')), job_path)
        self.assertEqual(text(job, (JOBS, 'JobCategory')), 'Print')
        self.assertEqual(text(job, (JOBS, 'JobState')), 'Processing')
        jobs, jh = self.get_xml('/Jobs/JobList')
        self.assertEqual(jobs.tag, q(JOBS, 'JobList'))
        last = jobs.findall(q(JOBS, 'Job'))[-1]
        tag = text(last, (JOBS, 'JobStateUpdate'))
        self.assertEqual(self.fleet.http('GET', '/Jobs/JobList',
                                         headers={'If-None-Match': tag})[0], 304)
        # A second job is canceled with PUT; the first completes on its own.
        status, headers, _ = self.fleet.http('POST', '/DevMgmt/InternalPrintDyn.xml', body=payload)
        second = '/Jobs/' + headers['location'].split('/Jobs/', 1)[1]
        cancel = ('<jobs:Job xmlns:jobs="%s"><jobs:JobUrl>%s</jobs:JobUrl>'
                  '<jobs:JobState>Canceled</jobs:JobState></jobs:Job>' % (JOBS, second)).encode()
        self.assertEqual(self.fleet.http('PUT', second, body=cancel)[0], 204)
        self.assertEqual(text(self.get_xml(second)[0], (JOBS, 'JobState')), 'Canceled')
        time.sleep(0.4)
        self.assertEqual(text(self.get_xml(job_path)[0], (JOBS, 'JobState')), 'Completed')

    def test_alert_acknowledgement_clears_the_alert(self):
        self.fleet.ctl('POST', '/printers/1/state',
                       {'alerts': [{'id': 'cartridgeLow', 'severity': 'Warning'}]})
        ack = ('<psdyn:ProductStatusDyn xmlns:psdyn="%s" xmlns:ad="%s"><psdyn:AlertTable>'
               '<psdyn:Alert><ad:ProductStatusAlertID>cartridgeLow</ad:ProductStatusAlertID>'
               '<ad:AlertDetails/></psdyn:Alert></psdyn:AlertTable></psdyn:ProductStatusDyn>'
               % (PSDYN, AD)).encode()
        self.assertEqual(self.fleet.http('PUT', '/DevMgmt/ProductStatusDyn.xml', i=1,
                                         body=ack)[0], 204)
        doc = ET.fromstring(self.fleet.http('GET', '/DevMgmt/ProductStatusDyn.xml', i=1)[2])
        self.assertEqual(doc.findall('%s/%s' % (q(PSDYN, 'AlertTable'), q(PSDYN, 'Alert'))), [])

    def test_requests_are_recorded(self):
        self.fleet.ctl('DELETE', '/printers/0/requests')
        self.fleet.http('GET', '/DevMgmt/DiscoveryTree.xml', headers={'X-Probe': '1'})
        status, reqs = self.fleet.ctl('GET', '/printers/%s/requests' % self.fleet.address())
        self.assertEqual(status, 200)
        self.assertEqual([(r['method'], r['path']) for r in reqs],
                         [('GET', '/DevMgmt/DiscoveryTree.xml')])
        self.assertIn(['X-Probe', '1'], reqs[0]['headers'])


if __name__ == '__main__':
    unittest.main()
