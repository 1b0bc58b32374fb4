#!/usr/bin/env python3
"""Runs every ferolin-cli command over the test files of the PDF and image libraries packaged in
Debian and checks each output from outside (qpdf, poppler).

    python3 scripts/real_files.py [--cache DIR] [--jobs N] [--only merge,compress,...] [--limit N]

The source packages are fetched once with `apt-get source` into the cache (a deb-src entry is
added when apt has none). Prints one line per finding and the counts per command:

  success    exit 0 and the output checks out
  FALSE      exit 0 but the output is wrong (no pages, pages lost, text lost, not protected, ...)
  declined   exit 1 with a reason that is not a failure (nothing to compress, no borders, ...)
  refused    exit 1 where qpdf or poppler cannot read the input either (or it needs a password)
  REFUSED    exit 1 although qpdf and poppler read the input
  CRASH      killed by a signal, timed out, or exit code other than 0, 1
  noise      exit 0 with text on standard error
  english    a refusal that is not German
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGES = ["qpdf", "pypdf", "pikepdf", "pdfminer", "pillow"]
PASSWORD = "geheim"
TIMEOUT = 120
# Refusals that are the right answer for a readable file.
DECLINED = re.compile(r"nicht weiter verkleinern|keine (schwarzen )?Ränder|nur eine Seite|"
                      r"bereits Text|keine Seite übrig")


def run(args, stdin=None, timeout=TIMEOUT):
    try:
        p = subprocess.run(args, input=stdin, capture_output=True, timeout=timeout, text=True,
                           errors="replace")
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def fetch_sources(cache):
    os.makedirs(cache, exist_ok=True)
    for package in PACKAGES:
        if any(d.startswith(package) and os.path.isdir(os.path.join(cache, d))
               for d in os.listdir(cache)):
            continue
        download = ["apt-get", "source", "--download-only", package]
        if subprocess.run(download, cwd=cache, capture_output=True).returncode != 0:
            add_deb_src()
            subprocess.run(["apt-get", "update", "-qq"], check=False)
            subprocess.run(download, cwd=cache, check=True, capture_output=True)
        for name in os.listdir(cache):
            if name.startswith(package) and ".orig.tar." in name and not name.endswith(".asc"):
                subprocess.run(["tar", "xf", name], cwd=cache, check=True)


def add_deb_src():
    path = "/etc/apt/sources.list.d/ferolin-src.sources"
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\n"
                    "Components: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n")


def find_files(cache):
    pdfs, images = [], []
    for top, _, names in os.walk(cache):
        for name in names:
            path = os.path.join(top, name)
            low = name.lower()
            if low.endswith(".pdf"):
                pdfs.append(path)
            elif "pillow" in top.lower() and low.endswith((".tif", ".tiff", ".jpg", ".jpeg",
                                                           ".png", ".bmp", ".gif", ".webp")):
                images.append(path)
    return sorted(pdfs), sorted(images)


def pages_of(path, password=None):
    """The pages qpdf finds by walking the page tree (not the /Count it may claim)."""
    args = ["qpdf", "--show-pages"] + ([f"--password={password}"] if password else []) + [path]
    code, out, _ = run(args, timeout=60)
    if code not in (0, 3):
        return None
    return len(re.findall(r"^page \d+", out, re.M))


def pages_of_tree_count(path, password=None):
    """The page count that the tree's /Count claims, as viewers read it."""
    args = ["qpdf", "--show-npages"] + ([f"--password={password}"] if password else []) + [path]
    code, out, _ = run(args, timeout=60)
    return int(out.strip()) if code in (0, 3) and out.strip().isdigit() else None


def poppler_pages(path, password=None):
    args = ["pdfinfo"] + (["-upw", password] if password else []) + [path]
    code, out, _ = run(args, timeout=60)
    if code != 0:
        return None
    m = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(m.group(1)) if m else None


def readable(path):
    """Whether qpdf reads the file without a password and finds pages in it."""
    code, _, _ = run(["qpdf", "--check", path], timeout=60)
    return code in (0, 3) and bool(pages_of(path))


def words(path, password=None):
    args = ["pdftotext", "-q"] + (["-upw", password] if password else []) + [path, "-"]
    code, out, _ = run(args, timeout=60)
    return collections.Counter(re.findall(r"\w{3,}", out)) if code == 0 else None


def qpdf_errors(path, password=None):
    args = ["qpdf", "--check"] + ([f"--password={password}"] if password else []) + [path]
    code, out, err = run(args, timeout=120)
    return code == 2, (out + err).strip().splitlines()[-1:] if code == 2 else []


def encrypted(path):
    code, out, _ = run(["qpdf", "--show-encryption", f"--password={PASSWORD}", path], timeout=60)
    return "not encrypted" not in out


PAGE_KEEPING = {"rotate", "encrypt", "decrypt", "set-metadata", "compress", "watermark",
                "page-numbers", "sign", "remove-borders", "ocr"}
TEXT_KEEPING = {"rotate", "encrypt", "decrypt", "set-metadata", "compress", "remove-borders"}


def pdf_command(cli, command, source, out_dir):
    out = os.path.join(out_dir, "out.pdf")
    folder = os.path.join(out_dir, "teile")
    stdin = None
    if command == "merge":
        args = ["merge", "-o", out, source, source]
    elif command == "split":
        os.makedirs(folder)
        args = ["split", source, folder]
    elif command == "remove-pages":
        args = ["remove-pages", source, out, "1"]
    elif command == "extract":
        args = ["extract", source, out, "1", "1"]
    elif command == "rotate":
        args = ["rotate", source, out, "90"]
    elif command in ("encrypt", "decrypt"):
        args, stdin = [command, source, out], (PASSWORD if command == "encrypt" else "") + "\n"
    elif command == "info":
        args = ["info", source]
    elif command == "set-metadata":
        args = ["set-metadata", source, out, "--title", "Titel", "--author", "Autorin"]
    elif command == "to-images":
        os.makedirs(folder)
        args = ["to-images", source, folder, "--dpi", "20"]
    elif command == "compress":
        args = ["compress", source, out, "--quality", "mittel"]
    elif command == "watermark":
        args = ["watermark", source, out, "ENTWURF"]
    elif command == "page-numbers":
        args = ["page-numbers", source, out]
    elif command == "sign":
        args = ["sign", source, out, "--name", "Erika Mustermann"]
    elif command == "text":
        out = os.path.join(out_dir, "out.txt")
        args = ["text", source, out, "--ohne-ocr"]
    elif command == "ocr":
        args = ["ocr", source, out]
    elif command == "check-borders":
        args = ["check-borders", source]
    elif command == "remove-borders":
        args = ["remove-borders", source, out]
    return [cli] + args, stdin, out, folder


def judge_pdf_output(command, source, out, folder, in_pages, stdout):
    """What is wrong with a reported success, or None."""
    if command in ("info", "check-borders", "text"):
        return None
    if command in ("split", "to-images"):
        made = len(os.listdir(folder))
        return None if in_pages is None or made == in_pages else f"{made} Dateien für {in_pages} Seiten"
    password = PASSWORD if command == "encrypt" else None
    if not os.path.exists(out):
        return "keine Ausgabe"
    expected = {"merge": 2 * in_pages if in_pages else None,
                "remove-pages": in_pages - 1 if in_pages else None,
                "extract": 1}.get(command, in_pages if command in PAGE_KEEPING else None)
    got_qpdf, got_poppler = pages_of(out, password), poppler_pages(out, password)
    if not got_qpdf or (not got_poppler and poppler_pages(source)):
        return f"Ausgabe ohne Seiten (qpdf {got_qpdf}, poppler {got_poppler})"
    if expected is not None and got_qpdf != expected:
        return f"{got_qpdf} Seiten statt {expected}"
    viewer_count = pages_of_tree_count(out, password)
    if viewer_count != got_qpdf:
        return f"/Count sagt {viewer_count}, der Baum hat {got_qpdf} Seiten"
    broken, why = qpdf_errors(out, password)
    if broken and not qpdf_errors(source)[0]:
        return "qpdf --check: " + " ".join(why)
    if command == "encrypt" and not encrypted(out):
        return "nicht verschlüsselt"
    if command == "decrypt" and "nicht passwortgeschützt" not in stdout and encrypted(out):
        return "noch verschlüsselt"
    if command in TEXT_KEEPING:
        before, after = words(source), words(out, password)
        if before and sum(before.values()) >= 20:
            kept = sum((before & (after or collections.Counter())).values())
            if kept < 0.8 * sum(before.values()):
                return f"Text verloren ({kept} von {sum(before.values())} Wörtern)"
    claimed = re.search(r"Text auf (\d+) von", stdout)
    if command == "ocr" and claimed and int(claimed.group(1)) > 0:
        before, after = words(source) or collections.Counter(), words(out) or collections.Counter()
        if sum(after.values()) <= sum(before.values()):
            return "Text gemeldet, aber keiner hinzugekommen"
    return None


def judge(cli, kind, command, source, in_pages):
    with tempfile.TemporaryDirectory(prefix="ferolin-real-") as out_dir:
        if kind == "pdf":
            args, stdin, out, folder = pdf_command(cli, command, source, out_dir)
        else:
            out, folder, stdin = os.path.join(out_dir, "out.pdf"), None, None
            args = [cli, "from-images", "-o", out, source]
        code, stdout, stderr = run(args, stdin)
        if code == 0:
            if kind == "pdf":
                wrong = judge_pdf_output(command, source, out, folder, in_pages, stdout)
            else:
                wrong = None if pages_of(out) == 1 else "keine Seite"
            if wrong:
                return "FALSE", wrong
            return ("noise", stderr.strip()[:200]) if stderr.strip() else ("success", "")
        if code == 1:
            message = stderr.strip().splitlines()[0] if stderr.strip() else ""
            if re.search(r"/\.[^/ ]*\.[A-Za-z0-9]{6}\b", stderr) or re.search(
                    r"\b(the|error|invalid|cannot|failed|unable)\b", stderr, re.I):
                return "english", message[:200]
            if DECLINED.search(stderr):
                return "declined", ""
            if kind == "pdf":
                usable = readable(source)
            else:
                usable = run(["img2pdf", "-o", os.path.join(out_dir, "peer.pdf"), source],
                             timeout=60)[0] == 0
            return ("REFUSED", message[:200]) if usable else ("refused", "")
        return "CRASH", f"Exit {code}: {stderr.strip()[-200:]}"


COMMANDS = ["merge", "split", "remove-pages", "extract", "rotate", "encrypt", "decrypt", "info",
            "set-metadata", "to-images", "compress", "watermark", "page-numbers", "sign", "text",
            "ocr", "check-borders", "remove-borders"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cache", default=os.path.expanduser("~/.cache/ferolin-real-files"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", default="")
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--cli", default=os.path.join(ROOT, "build", "ferolin", "ferolin-cli"))
    options = parser.parse_args()
    fetch_sources(options.cache)
    pdfs, images = find_files(options.cache)
    if options.limit:
        pdfs, images = pdfs[:options.limit], images[:options.limit]
    wanted = options.only.split(",") if options.only else COMMANDS + ["from-images"]
    page_counts = {pdf: pages_of(pdf) for pdf in pdfs}
    work = []
    for command in wanted:
        if command == "from-images":
            work += [("image", command, image, None) for image in images]
            continue
        for pdf in pdfs:
            pages = page_counts[pdf]
            if command == "ocr" and (pages is None or pages > 2):
                continue
            if command == "remove-pages" and (pages or 0) < 2:
                continue
            work.append(("pdf", command, pdf, pages))
    counts = collections.defaultdict(collections.Counter)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = {pool.submit(judge, options.cli, *item): item for item in work}
        for future in concurrent.futures.as_completed(futures):
            _, command, source, _ = futures[future]
            verdict, detail = future.result()
            counts[command][verdict] += 1
            if verdict not in ("success", "refused"):
                print(f"{verdict:8} {command:14} {os.path.relpath(source, options.cache)}: {detail}",
                      flush=True)
    print(f"\n{len(pdfs)} PDFs, {len(images)} Bilder, {len(work)} Läufe")
    verdicts = ["success", "declined", "refused", "FALSE", "REFUSED", "CRASH", "noise", "english"]
    print(f"{'':14}" + "".join(f"{v:>9}" for v in verdicts))
    for command in wanted:
        print(f"{command:14}" + "".join(f"{counts[command][v]:>9}" for v in verdicts))
    total = collections.Counter()
    for c in counts.values():
        total.update(c)
    print(f"{'alle':14}" + "".join(f"{total[v]:>9}" for v in verdicts))


if __name__ == "__main__":
    sys.exit(main())
