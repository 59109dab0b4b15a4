#!/usr/bin/env python3
"""Builds the tree that the local content server serves for the demo.

    python3 build_demo.py --out SERVED --settings SETTINGS --standin EXE --pictures TOOL
                          [--update --key KEY --sign-tool KESTREL_SIGN] [--demo DEMO]

SERVED gets one folder per host setting (the server's layout), made from
demo/ (see demo/README.md):
  - every host folder is copied; a name component written URL-escaped
    ("xpayday-get%3Fgame_id=1") is stored decoded, since some documents are
    asked for with a query;
  - "{{HOST.SCHEME}}" in documents and pages becomes that host's address as
    SETTINGS (the launcher's override file that the server writes) names it,
    "{{include NAME}}" in pages the text of demo/templates/NAME;
  - the game folders get the stand-in under the names the launcher starts,
    filler files, frontend.zip and one fixed modification time for
    everything, then their manifests are built from them;
  - the news and package pictures are drawn, the news articles written;
  - with --update, the version document that offers an update replaces the
    plain one, and the stand-in signed with KEY is served as the self-update
    program; the listed sizes are taken from the served files.
The server reads files per request, so the tree can be built while it runs.
Everything it writes is readable by all (files 0644, programs and folders
0755) whatever the umask, so a web server running as another user can serve
the tree.
"""

import argparse
import hashlib
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "content-server"))
import manifest  # noqa: E402
from content_server import HOSTS, SCHEMES  # noqa: E402
PLACEHOLDER = re.compile(r"\{\{\s*([^{}]+?)\s*\}\}")
TEXT_SUFFIXES = {".json", ".html", ".htm", ".txt", ".css", ".js", ".xml", ".ini", ".dat", ""}
UPDATER_NAME = "kestrel-launcher-updater.exe"


class BuildError(Exception):
    pass


def read_settings(path):
    """host -> scheme -> "host:port", from the launcher's override file."""
    authorities = {h: {} for h in HOSTS}
    for raw in Path(path).read_text(encoding="utf-8").splitlines():
        line = raw.strip()
        if not line or line[0] in "#;" or "=" not in line:
            continue
        key, _, value = (part.strip() for part in line.partition("="))
        host, _, scheme = key.partition(".")
        if host not in HOSTS:
            continue
        for s in ((scheme,) if scheme else SCHEMES):
            if s in SCHEMES:
                authorities[host][s] = value
    missing = [f"{h}.{s}" for h in HOSTS for s in SCHEMES if s not in authorities[h]]
    if missing:
        raise BuildError(f"{path} names no address for {', '.join(missing)}")
    return authorities


class Renderer:
    def __init__(self, authorities, templates):
        self.addresses = {f"{h}.{s}": f"{s}://{authorities[h][s]}" for h in HOSTS for s in SCHEMES}
        self.templates = templates

    def render(self, text, where, values=None):
        def one(match):
            name = match.group(1)
            if name.startswith("include "):
                template = self.templates / name[len("include "):].strip()
                if template.parent != self.templates or not template.is_file():
                    raise BuildError(f"{where}: no template {template.name}")
                return self.render(template.read_text(encoding="utf-8"), template, values)
            if values and name in values:
                return values[name]
            if name in self.addresses:
                return self.addresses[name]
            raise BuildError(f"{where}: unknown placeholder {{{{{name}}}}}")

        return PLACEHOLDER.sub(one, text)


def write_bytes(path, data):
    manifest.make_folders(path.parent)
    fd, scratch = tempfile.mkstemp(prefix="." + path.name + ".", dir=path.parent)
    with os.fdopen(fd, "wb") as f:
        os.fchmod(f.fileno(), manifest.FILE_MODE)
        f.write(data)
    os.replace(scratch, path)


def write_json(path, document):
    write_bytes(path, (json.dumps(document, ensure_ascii=False, indent=1) + "\n").encode("utf-8"))


def copy_host(source, target, renderer):
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        relative = Path(folder).relative_to(source)
        out_folder = target.joinpath(*(urllib.parse.unquote(p) for p in relative.parts))
        manifest.make_folders(out_folder)
        for name in sorted(files):
            src = Path(folder) / name
            out = out_folder / urllib.parse.unquote(name)
            data = src.read_bytes()
            if src.suffix.lower() in TEXT_SUFFIXES and b"{{" in data:
                data = renderer.render(data.decode("utf-8"), src).encode("utf-8")
            write_bytes(out, data)


def filler(size, seed):
    """Deterministic bytes that do not compress, so downloads take their time."""
    return hashlib.shake_256(seed.encode()).digest(size)


def frontend_zip(source, when):
    scratch = tempfile.SpooledTemporaryFile()
    stamp = time.gmtime(when)[:6]
    with zipfile.ZipFile(scratch, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(p for p in source.rglob("*") if p.is_file()):
            info = zipfile.ZipInfo(path.relative_to(source).as_posix(), stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, path.read_bytes())
    scratch.seek(0)
    return scratch.read()


def stamp_tree(folder, when):
    """One fixed time for every file and folder, folders last (writing into a folder changes its time)."""
    for path, dirs, files in os.walk(folder, topdown=False):
        for name in files:
            os.utime(Path(path) / name, (when, when), follow_symlinks=False)
        os.utime(path, (when, when))


def build_game(game, served, demo, standin, when):
    folder = served / game["folder"]
    if not folder.is_dir():
        raise BuildError(f"no game folder {game['folder']} in the demo")
    for name in game["standin"]:
        target = folder / name
        shutil.copyfile(standin, target)
        os.chmod(target, 0o755)
    for relative, size in game.get("filler", {}).items():
        write_bytes(folder / relative, filler(int(size), f"{game['project']}/{relative}"))
    for relative in game.get("dirs", []):
        manifest.make_folders(folder / relative)
    if game.get("frontend"):
        write_bytes(folder / "frontend.zip", frontend_zip(demo / "frontend", when))
    stamp_tree(folder, when)
    out = folder.parent / "game.json"
    manifest.write(str(folder), str(out), game.get("res", []), game.get("check", []))


def url_path(address, addresses):
    """(host, path with query) of an address on one of our hosts, or None."""
    for name, base in addresses.items():
        if address.startswith(base + "/") or address == base:
            return name.partition(".")[0], address[len(base):] or "/"
    return None


def served_file(served, host, path):
    """The file the server answers for a path (folded slashes, query file, index.html)."""
    path, _, query = path.partition("?")
    parts = [p for p in urllib.parse.unquote(path).split("/") if p]
    candidates = []
    if query and parts:
        candidates.append(parts[:-1] + [parts[-1] + "?" + urllib.parse.unquote(query)])
    candidates.append(parts)
    for name in candidates:
        candidate = (served / host).joinpath(*name)
        if candidate.is_dir():
            candidate = candidate / "index.html"
        if candidate.is_file():
            return candidate
    return None


def news_items(document, list_key, where):
    items = document.get(list_key) if list_key and isinstance(document, dict) else document
    if not isinstance(items, list):
        raise BuildError(f"{where}: no list of news items")
    return items[:4]


def member(item, key, where):
    value = item.get(key) if isinstance(item, dict) else None
    if not isinstance(value, str) or not value:
        raise BuildError(f"{where}: an item has no \"{key}\" text")
    return value


def picture_jobs(config, served, renderer):
    projects = config["projects"]
    sizes = config["picture_sizes"]
    jobs = []

    def job(address, where, size, motif, title, caption, project):
        target = url_path(address, renderer.addresses)
        if target is None:
            raise BuildError(f"{where}: picture {address} is not on a demo host")
        host, path = target
        jobs.append({"out": str(served / host / path.lstrip("/")), "width": size[0], "height": size[1],
                     "motif": motif, "title": title, "caption": caption,
                     "colors": projects[project]["colors"]})

    for news in config["news"]:
        document = json.loads((served / news["document"]).read_text(encoding="utf-8"))
        where = news["document"]
        for index, item in enumerate(news_items(document, news["list"], where)):
            motif = news["motifs"][index % len(news["motifs"])]
            job(member(item, news["image"], where), where, sizes["news"], motif, member(item, "title", where),
                projects[news["project"]]["title"], news["project"])
    motifs = config["package_motifs"]
    for shop in config["shops"]:
        document = json.loads((served / shop["document"]).read_text(encoding="utf-8"))
        for key in sorted(document)[:6]:
            package = document[key]
            where = f"{shop['document']} package {key}"
            cash = package.get("type") == "cash"
            title = "$ " + f"{package.get('sum', 0):,}".replace(",", " ") if cash else member(package, "name", where)
            job(member(package, "image", where), where, sizes["package"], motifs.get(package.get("type"), "star"),
                title, "", shop["project"])
    return jobs


def draw_pictures(jobs, tool):
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        json.dump(jobs, f, ensure_ascii=False)
        jobs_file = f.name
    try:
        result = subprocess.run([str(tool), jobs_file], capture_output=True, text=True)
    finally:
        os.unlink(jobs_file)
    if result.returncode != 0:
        raise BuildError(f"drawing the pictures failed:\n{result.stderr}")


def write_articles(config, served, renderer):
    """One page per news item, at the address its "url" names."""
    template = (renderer.templates / "article.html").read_text(encoding="utf-8")
    for news in config["news"]:
        document = json.loads((served / news["document"]).read_text(encoding="utf-8"))
        project = config["projects"][news["project"]]["title"]
        where = news["document"]
        for item in news_items(document, news["list"], where):
            link = member(item, "url", where)
            target = url_path(link, renderer.addresses)
            if target is None:
                raise BuildError(f"{where}: link {link} is not on a demo host")
            host, path = target
            values = {k: html.escape(v) for k, v in (("title", member(item, "title", where)),
                                                     ("text", member(item, "clear_text", where)),
                                                     ("image", member(item, news["image"], where)),
                                                     ("project", project))}
            page = renderer.render(template, "article.html", values)
            write_bytes(served / host / path.lstrip("/"), page.encode("utf-8"))


def offer_update(served, standin, key, sign_tool):
    updater = served / "content/desktop/program" / UPDATER_NAME
    shutil.copyfile(standin, updater)
    os.chmod(updater, 0o755)
    result = subprocess.run([str(sign_tool), "sign", str(key), str(updater)], capture_output=True, text=True)
    if result.returncode != 0:
        raise BuildError(f"signing {updater} failed: {result.stderr.strip()}")
    version_path = served / "content/desktop/program/version.json"
    document = json.loads(version_path.read_text(encoding="utf-8"))
    for entry in document.get("path_updater", []):
        file = served_file(served, "content", entry["url"])
        if file is None:
            raise BuildError(f"version document lists {entry['url']}, which is not served")
        entry["size"] = file.stat().st_size
    write_json(version_path, document)


def build(args):
    demo = Path(args.demo).resolve()
    served = Path(args.out).resolve()
    config = json.loads((demo / "demo.json").read_text(encoding="utf-8"))
    renderer = Renderer(read_settings(args.settings), demo / "templates")

    manifest.make_folders(served)
    for host in HOSTS:
        shutil.rmtree(served / host, ignore_errors=True)
    for host in HOSTS:
        if (demo / host).is_dir():
            copy_host(demo / host, served / host, renderer)
        manifest.make_folders(served / host)
    if args.update:
        for host in HOSTS:
            overlay = demo / "variants/update" / host
            if overlay.is_dir():
                copy_host(overlay, served / host, renderer)

    for game in config["games"]:
        build_game(game, served, demo, Path(args.standin), int(config["time"]))
    draw_pictures(picture_jobs(config, served, renderer), Path(args.pictures))
    write_articles(config, served, renderer)
    if args.update:
        offer_update(served, Path(args.standin), Path(args.key), Path(args.sign_tool))


def main(argv=None):
    parser = argparse.ArgumentParser(description="Builds the demo's served tree.")
    parser.add_argument("--out", required=True, help="the server's root folder (one folder per host)")
    parser.add_argument("--settings", required=True, help="the launcher's override file written by the server")
    parser.add_argument("--standin", required=True, help="the stand-in program (kestrel-demo-standin)")
    parser.add_argument("--pictures", required=True, help="the picture generator (kestrel-demo-pictures)")
    parser.add_argument("--demo", default=str(HERE.parent.parent / "demo"), help="the demo folder")
    parser.add_argument("--update", action="store_true", help="offer a signed self-update")
    parser.add_argument("--key", help="private key that signs the self-update program (--update)")
    parser.add_argument("--sign-tool", help="kestrel-sign (--update)")
    args = parser.parse_args(argv)
    if args.update and not (args.key and args.sign_tool):
        parser.error("--update needs --key and --sign-tool")
    for name in ("standin", "pictures"):
        if not os.access(getattr(args, name), os.X_OK):
            parser.error(f"--{name}: {getattr(args, name)} is not a program")
    try:
        build(args)
    except (BuildError, OSError, KeyError, ValueError) as error:
        print(f"build_demo: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
