#!/usr/bin/env python3
"""Makes the generated discovery message readers keep open content open.

soapcpp2's readers match every defined member wherever it occurs, even after
an element that went to the open content (`__any`). Our reading rule is
stricter: from the first child element that is not read as a member on,
every child element is open content, so a member that follows it is not read
as that member. This rewrites the generated C++ in place: in each reader of a
type with open content, a member is only tried while nothing has gone to the
open content yet (`a->__size == 0`).

Usage: open_content.py GENERATED.cpp
Fails (exit 1) when the generated code no longer has the expected form.
"""
import re
import sys

READER_START = re.compile(r"^SOAP_FMAC3 [^\n]* SOAP_FMAC4 soap_in_(\w+)\(struct soap \*soap, const char \*tag, ",
                          re.M)
MEMBER_ONCE = re.compile(r"if \(soap_flag_(\w+) && soap->error == SOAP_TAG_MISMATCH\)")
MEMBER_REPEATED = "if (soap->error == SOAP_TAG_MISMATCH && !soap_element_begin_in("
OPEN_CONTENT = "struct soap_blist *soap_blist___any = NULL;"
GUARD = "a->__size == 0"


def rewrite_reader(body):
    """Returns the reader with member matches guarded, and how many were guarded."""
    if OPEN_CONTENT not in body or GUARD in body:
        return body, 0
    body, once = MEMBER_ONCE.subn(r"if (soap_flag_\1 && " + GUARD + r" && soap->error == SOAP_TAG_MISMATCH)", body)
    repeated = body.count(MEMBER_REPEATED)
    body = body.replace(MEMBER_REPEATED,
                        "if (soap->error == SOAP_TAG_MISMATCH && " + GUARD + " && !soap_element_begin_in(")
    return body, once + repeated


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    starts = [m.start() for m in READER_START.finditer(text)] + [len(text)]
    out = [text[:starts[0]]]
    readers = 0
    guarded = 0
    for begin, end in zip(starts, starts[1:]):
        body, count = rewrite_reader(text[begin:end])
        out.append(body)
        if count:
            readers += 1
            guarded += count
    # The vendor-extended announcements and matches must be among them.
    if readers == 0 or guarded == 0 or "soap_flag_qmd__VendorExtension && " + GUARD not in "".join(out):
        if GUARD in text:
            return 0  # already rewritten
        sys.stderr.write("open_content.py: unexpected form of the generated readers in %s\n" % path)
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
