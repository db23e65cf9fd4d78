#!/usr/bin/env python3
"""The installer signed as a release build signs it (scripts/sign.sh,
Authenticode SHA-256) with a certificate made for this run: the signature
verifies, any changed byte breaks it, and the manifest and version resource
are those of the unsigned file. (That the signed file runs is shown by the
end-to-end run from a downloads folder, ui_e2e_PlantedDlls.)

Usage: signature_test.py EXE"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import code_signing  # noqa: E402
import pe_file  # noqa: E402


def main():
    exe = sys.argv[1]
    failures = []
    work = tempfile.mkdtemp(prefix="vx-sign-")
    try:
        ca, cert, key = code_signing.make_certificate(os.path.join(work, "certs"))
        signed = os.path.join(work, "VexaroSetup.exe")
        shutil.copyfile(exe, signed)
        code_signing.sign(signed, cert, key)

        ok, output = code_signing.verify(signed, ca)
        if not ok:
            failures.append("the signature does not verify:\n" + output)
        if "sha256" not in output.lower():
            failures.append("the signature's digest is not SHA-256:\n" + output)

        before, after = pe_file.read(exe), pe_file.read(signed)
        if after.directories[pe_file.DIR_SECURITY][1] == 0:
            failures.append("no certificate table in the signed file")
        for name, kind in (("manifest", pe_file.RT_MANIFEST), ("version", pe_file.RT_VERSION)):
            old, new = before.resources_of_type(kind), after.resources_of_type(kind)
            if not old:
                failures.append(f"the unsigned file has no {name} resource")
            elif old != new:
                failures.append(f"signing changed the {name} resource")

        tampered = os.path.join(work, "tampered.exe")
        data = bytearray(open(signed, "rb").read())
        text = next(s for s in after.sections if s[0] == ".text")
        data[text[3] + 100] ^= 0x01  # one bit of code
        open(tampered, "wb").write(data)
        if code_signing.verify(tampered, ca)[0]:
            failures.append("a changed file still verifies")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
