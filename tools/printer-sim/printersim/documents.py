"""The printer's device-management documents, built from a printer's state."""

from . import consumables
from . import fwupdate
from . import calibration
from .namespaces import KOVR
from .xmlout import E, T, document

# Resource-type keys and the default path of each resource this printer offers.
DISCOVERY_TREE = 'kovr:qmKovrDiscoveryTree'
CONFIG_DYN = 'kovr:qmKovrProductConfigDyn'
CONFIG_CAP = 'kovr:qmKovrProductConfigCap'
STATUS_DYN = 'kovr:qmKovrProductStatusDyn'
PRINT_CAP = 'ipcap:InternalPrintCap'
PRINT_DYN = 'ipdyn:InternalPrintDyn'
JOB_LIST = 'job:Jobs'
IO_MANIFEST = 'kovr:qmKovrIoMgmt'

DEFAULT_PATHS = {
    DISCOVERY_TREE: '/DevMgmt/DiscoveryTree.xml',
    CONFIG_DYN: '/DevMgmt/ProductConfigDyn.xml',
    CONFIG_CAP: '/DevMgmt/ProductConfigCap.xml',
    STATUS_DYN: '/DevMgmt/ProductStatusDyn.xml',
    PRINT_CAP: '/DevMgmt/InternalPrintCap.xml',
    PRINT_DYN: '/DevMgmt/InternalPrintDyn.xml',
    JOB_LIST: '/Jobs/JobList',
    IO_MANIFEST: '/IoMgmt/IoMgmtManifest.xml',
}
# Resources listed as supported trees (the rest are interfaces with a manifest).
TREE_TYPES = (CONFIG_DYN, CONFIG_CAP, STATUS_DYN, PRINT_CAP, PRINT_DYN, JOB_LIST)
IFC_TYPES = (IO_MANIFEST,)

# Paths a "path traversal" printer announces instead of its real ones.
TRAVERSAL_PATHS = {
    CONFIG_DYN: '/DevMgmt/../../../../tmp/ProductConfigDyn.xml',
    CONFIG_CAP: '/DevMgmt/../../ProductConfigCap.xml',
    STATUS_DYN: '/DevMgmt/../../../../tmp/ProductStatusDyn.xml',
    PRINT_CAP: '/DevMgmt/../../../InternalPrintCap.xml',
    PRINT_DYN: '/DevMgmt/../../../InternalPrintDyn.xml',
    JOB_LIST: '/Jobs/../../../JobList',
    IO_MANIFEST: '/IoMgmt/../../../../tmp/IoMgmtManifest.xml',
}

# Order of the product settings inside ProductSettings (schema content order).
SETTINGS_ORDER = ('AutoOffTime', 'DeviceLanguage', 'CountryAndRegionName', 'TimeStamp',
                  'Fax', 'EWS', 'OobePhase', 'WOOBEState', 'RegionSetup')

# Alert details in content order: (key in the printer's alert, element, repeated).
ALERT_DETAILS = (
    ('markerColor', 'ad:AlertDetailsMarkerColor', True),
    ('consumableType', 'ad:AlertDetailsConsumableTypeEnum', True),
    ('markerLocation', 'ad:AlertDetailsMarkerLocation', True),
    ('outputBin', 'ad:AlertDetailsOutputBin', False),
    ('inputBin', 'ad:AlertDetailsInputBin', False),
    ('mediaType', 'ad:AlertDetailsMediaType', False),
    ('mediaSize', 'ad:AlertDetailsMediaSize', False),
    ('errorCode', 'ad:AlertDetailsErrorCode', False),
    ('doorCoverLocation', 'ad:AlertDetailsDoorCoverLocation', False),
    ('jamLocation', 'ad:AlertDetailsJamLocation', False),
    ('jamClearAccessLocation', 'ad:AlertDetailsJamClearAccessLocation', False),
    ('userAction', 'ad:AlertDetailsUserAction', True),
    ('location', 'ad:AlertDetailsLocation', False),
)


def _ns(*prefixes):
    return {p: KOVR[p] for p in prefixes}


def _version(revision, date=None):
    return E('dd:Version', T('dd:Revision', revision), T('dd:Date', date))


def discovery_tree(p):
    more_trees, more_ifcs = p.net.announced(p.knobs.get('pathTraversal'))
    trees = [E('kovr:SupportedTree',
               T('dd:ResourceURI', path),
               T('dd:ResourceType', t),
               T('dd:Revision', '1.0'))
             for t, path in [(t, p.resource_path(t)) for t in TREE_TYPES] + more_trees + consumables.trees(p)]
    ifcs = [E('kovr:SupportedIfc',
              T('kovr:ManifestURI', path),
              T('dd:ResourceType', t),
              T('dd:Revision', '1.0'))
            for t, path in [(t, p.resource_path(t)) for t in IFC_TYPES if p.net.serves(t)] + more_ifcs
            + fwupdate.interfaces(p)
            + calibration.interfaces(p)]
    root = E('kovr:DiscoveryTree', _version('2.0'), *trees, *ifcs)
    return document(root, _ns('dd', 'kovr'))


def product_config_dyn(p):
    info = E('prdcfgdyn:ProductInformation',
             _version(p.firmware_revision, p.firmware_date),
             T('dd:MakeAndModel', p.model),
             T('dd:UUID', p.uuid),
             T('dd:SerialNumber', p.serial),
             T('dd:ProductNumber', p.product_number),
             T('dd:ServiceID', p.service_id),
             T('dd:PasswordStatus', p.password_status),
             T('dd:FirmwareDownloadID', p.firmware_download_id))
    s = p.settings
    settings = []
    for key in SETTINGS_ORDER:
        value = s.get(key)
        if value is None:
            continue
        if key == 'DeviceLanguage':
            settings.append(E('prdcfgdyn:ProductLanguage', T('dd:DeviceLanguage', value)))
        elif key == 'CountryAndRegionName':
            peid = s.get('CountryAndRegionNamePEID')
            settings.append(T('prdcfgdyn:CountryAndRegionName', value,
                              {'PEID': peid} if peid is not None else None))
        elif key == 'EWS':
            settings.append(E('prdcfgdyn:EWS', T('dd:EnableDisable', value),
                              *[T('dd:ResourceURI', u) for u in s.get('EWSResourceURIs', [])]))
        elif key == 'WOOBEState':
            settings.append(T('prdcfgdyn2:WOOBEState', value))
        else:
            settings.append(T('dd:' + key, value))
    root = E('prdcfgdyn2:ProductConfigDyn', _version('1.0'), info,
             E('prdcfgdyn2:ProductSettings', *settings))
    return document(root, _ns('dd', 'prdcfgdyn', 'prdcfgdyn2'))


def product_config_cap(p):
    settings = E('prdcfgcap2:ProductSettingsCap',
                 E('prdcfgcap:AutoOffTimeSupport',
                   *[T('dd:AutoOffTime', v) for v in p.auto_off_times],
                   attrs={'access': 'readWrite'}),
                 E('prdcfgcap:LanguageSupport', *[T('dd:Language', v) for v in p.languages]),
                 E('prdcfgcap:CountryAndRegionNameSupport',
                   *[T('prdcfgdyn:CountryAndRegionName', v) for v in p.countries]))
    root = E('prdcfgcap2:ProductConfigCap', _version('1.0'),
             E('prdcfgcap2:ProductInformationCap'), settings)
    return document(root, _ns('dd', 'prdcfgcap', 'prdcfgcap2', 'prdcfgdyn'))


def _alert(a):
    details = []
    d = a.get('details') or {}
    for key, name, repeated in ALERT_DETAILS:
        if key not in d:
            continue
        values = d[key] if repeated and isinstance(d[key], list) else [d[key]]
        details.extend(T(name, v) for v in values)
    return E('psdyn:Alert',
             T('ad:ProductStatusAlertID', a['id']),
             T('dd:SequenceNumber', a.get('sequence', 1)),
             T('ad:Severity', a.get('severity', 'Info')),
             T('ad:AlertPriority', a.get('priority')),
             E('ad:AlertDetails', *details) if details else None,
             T('dd:ResourceURI', a.get('resourceURI')),
             T('dd:ResourceType', a.get('resourceType')))


def product_status_dyn(p):
    statuses = [E('psdyn:Status',
                  T('pscat:StatusCategory', s['category']),
                  T('psdyn:LocString', s.get('text', s['category']), {'lang': 'en'}),
                  T('psdyn:EnglishString', s.get('text', s['category'])))
                for s in p.current_statuses()]
    table = E('psdyn:AlertTable', T('dd:ModificationNumber', p.alert_modification),
              *[_alert(a) for a in p.alerts])
    root = E('psdyn:ProductStatusDyn', _version('1.0'), *statuses, table)
    return document(root, _ns('dd', 'ad', 'pscat', 'psdyn'))


def internal_print_cap(p):
    root = E('ipcap:InternalPrintCap', _version('1.0'),
             T('ipcap:JobUrl', p.resource_path(PRINT_DYN), {'access': 'writeOnly'}),
             E('ipcap:JobTypesSupport', *[T('ipdyn:JobType', t) for t in p.print_types],
               attrs={'access': 'writeOnly'}),
             E('ipcap:DeviceManagedJobTypes', *[T('ipdyn:JobType', t) for t in p.panel_types])
             if p.panel_types else None)
    return document(root, _ns('dd', 'ipcap', 'ipdyn'))


def _job(job):
    return E('jobs:Job',
             T('jobs:JobUrl', job.url),
             T('jobs:JobCategory', job.category),
             T('jobs:JobState', job.state),
             T('jobs:JobStateUpdate', job.update_tag),
             T('jobs:JobPercentageComplete', job.percent),
             T('jobs:JobSource', 'internal'),
             job.extra(job) if job.extra is not None else None)


def job_list(jobs):
    return document(E('jobs:JobList', *[_job(j) for j in jobs]), _ns('dd', 'jobs'))


def job(j):
    return document(_job(j), _ns('dd', 'jobs'))


BUILDERS = {
    DISCOVERY_TREE: discovery_tree,
    CONFIG_DYN: product_config_dyn,
    CONFIG_CAP: product_config_cap,
    STATUS_DYN: product_status_dyn,
    PRINT_CAP: internal_print_cap,
    IO_MANIFEST: lambda p: p.net.io_manifest(),
}
