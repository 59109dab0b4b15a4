#!/usr/bin/env python3
"""Test CA and a server certificate for 127.0.0.1 and localhost, made with the openssl CLI.

    python3 testca.py DIR     creates DIR/ca.pem, DIR/server.pem, DIR/server.key when missing or expiring

The folder is made in a scratch folder beside DIR and renamed into place, so
parallel callers never see half-written files.
"""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

FILES = ("ca.pem", "server.pem", "server.key")

SERVER_EXT = """basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
"""


def _run(args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _valid(folder: Path) -> bool:
    if not all((folder / name).is_file() for name in FILES):
        return False
    # Good for at least another day.
    check = subprocess.run(
        ["openssl", "x509", "-checkend", "86400", "-noout", "-in", str(folder / "server.pem")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return check.returncode == 0


def _make(folder: Path):
    _run(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
          "-subj", "/CN=Kestrel local test CA", "-keyout", "ca.key", "-out", "ca.pem",
          "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign"], folder)
    _run(["req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj", "/CN=127.0.0.1",
          "-keyout", "server.key", "-out", "server.csr"], folder)
    (folder / "server.ext").write_text(SERVER_EXT)
    _run(["x509", "-req", "-sha256", "-days", "825", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
          "-CAcreateserial", "-extfile", "server.ext", "-out", "server.pem"], folder)
    # Only the certificate and the server key are needed later; the CA key goes.
    for name in ("ca.key", "server.csr", "server.ext", "ca.srl"):
        (folder / name).unlink(missing_ok=True)


def ensure(folder) -> Path:
    folder = Path(folder).resolve()
    if _valid(folder):
        return folder
    folder.parent.mkdir(parents=True, exist_ok=True)
    scratch = Path(tempfile.mkdtemp(prefix=folder.name + ".", dir=folder.parent))
    try:
        _make(scratch)
        if folder.exists() and not _valid(folder):
            shutil.rmtree(folder, ignore_errors=True)
        try:
            os.rename(scratch, folder)
        except OSError:
            # Another caller got there first.
            if not _valid(folder):
                raise
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return folder


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: testca.py DIR")
    made = ensure(sys.argv[1])
    # Fresh times, so a build rule that made them sees them as up to date.
    for name in FILES:
        os.utime(made / name)
    print(made)
