#!/usr/bin/env python3
"""The ish32 command as a shell uses it: pipes, messages and exit statuses in
both languages, the progress meter on a terminal, JSON listings, Ctrl+C,
the library's line form and the bash completion.

Run by ctest, one class per test: cli_test.py CLASS. ISH32_TOOL names the
command, ISH32_VECTORS the test texts, ISH32_COMPLETION the completion file,
ISH32_KILLPOINT the fault injector (tests/killpoint.c).
"""
import itertools
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = os.environ.get("ISH32_TOOL", "ish32")
VERSION_LINE = os.environ.get("ISH32_VERSION_LINE", "")
VECTORS = os.environ.get("ISH32_VECTORS", "")
COMPLETION = os.environ.get("ISH32_COMPLETION", "")
KILLPOINT = os.environ.get("ISH32_KILLPOINT", "")


def noise(n, seed):
    out = bytearray()
    x = seed
    while len(out) < n:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out += x.to_bytes(4, "little")
    return bytes(out[:n])


def vector(rel):
    with open(os.path.join(VECTORS, rel), "rb") as f:
        return f.read()


class ToolTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ish32-cli-")
        os.chmod(self.dir, 0o755)
        os.mkdir(os.path.join(self.dir, "run"), 0o700)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANGUAGE"}
        self.env.update({"LANG": "C.UTF-8", "TZ": "JST-9", "XDG_RUNTIME_DIR": os.path.join(self.dir, "run")})
        self.env.pop("ISH32_CHARSET", None)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def put(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, args, stdin=b"", env=None, cwd=None, **kw):
        return subprocess.run([TOOL] + args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env or self.env, cwd=cwd or self.dir, timeout=60, **kw)

    def entries(self, sub=""):
        return sorted(os.listdir(self.path(sub)) if sub else os.listdir(self.dir))


class Pipes(ToolTest):
    def test_round_trip_through_a_pipe(self):
        data = noise(300_000, 0x1234ABCD)
        src = self.put("x.bin", data)
        shell = (f"'{TOOL}' -c sjis --name x.bin -o - - < '{src}' 2>err1 | '{TOOL}' -x -o out - >out2 2>err2; "
                 "echo ${PIPESTATUS[0]} ${PIPESTATUS[1]}")
        r = subprocess.run(["bash", "-c", shell], cwd=self.dir, env=self.env, stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(r.stdout, b"0 0\n")
        self.assertEqual(self.read("out/x.bin"), data)
        # nothing but data on standard output, nothing at all on standard error
        self.assertEqual(self.read("out2"), b"")
        self.assertEqual(self.read("err1") + self.read("err2"), b"")
        # the text from a pipe holds what the file's own text holds
        made = self.run_tool(["-c", "sjis", "--name", "x.bin", "-o", "-", "-"], stdin=data)
        self.assertEqual(made.returncode, 0)
        self.assertTrue(made.stdout.startswith(b"<<< x.bin for MS-DOS or Human68K ( use shift_jis ish )"))

    def test_a_multi_file_text_listed_and_restored_from_standard_input(self):
        text = (b"From: someone\r\n\r\n" + vector("encoded/pair.jis7.unix.ish") +
                vector("damaged/D1-one-line-deleted.txt") + vector("encoded/jname.sjis.unix.ish"))
        listed = self.run_tool(["-l", "-"], stdin=text)
        self.assertEqual(listed.returncode, 1, listed.stderr)  # one file restores only by repair
        names = [line[70:] for line in listed.stdout.decode().splitlines()[1:]]
        self.assertEqual(names, ["abc.txt", "one.bin", "rand64k.bin", "日本語.txt"])
        self.assertIn(" repairable ", listed.stdout.decode())
        restored = self.run_tool(["-x", "-o", "out", "-"], stdin=text)
        self.assertEqual(restored.returncode, 0, restored.stderr)
        self.assertEqual(self.entries("out"), sorted(names))
        self.assertEqual(self.read("out/rand64k.bin"), vector("inputs/rand64k.bin"))

    def test_a_set_of_volumes_into_files_through_a_pipe_and_onto_others(self):
        data = vector("inputs/rand64k.bin")
        self.put("rand64k.bin", data)
        r = self.run_tool(["-v", "--volume-lines=400", "rand64k.bin"])
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (0, "ish32: library line: rand64k.bin /n /t50 /m /s7 /mv400\n"
                             "ish32: rand64k.bin: made ./rand64k.i01 ... ./rand64k.i04\n"))
        volumes = [self.read(f"rand64k.i0{v}") for v in range(1, 5)]
        for v, text in enumerate(volumes, 1):
            self.assertTrue(text.startswith(b"<<< rand64k.bin for MS-DOS or Human68K ( use jis7 ish ) [ 1176 lines ] "))
            self.assertIn(f"\n<<< Part {v}/4 [ ".encode(), text)
        # to standard output the volumes follow one another, and restore from a pipe
        shell = f"'{TOOL}' --volume-lines=400 -o - rand64k.bin | '{TOOL}' -x -o out -"
        r = subprocess.run(["bash", "-c", shell], cwd=self.dir, env=self.env, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read("out/rand64k.bin"), data)
        r = self.run_tool(["-v", "--volume-lines=400", "-a", "all.ish", "rand64k.bin"])
        self.assertEqual(r.stderr.decode().splitlines()[-1], "ish32: rand64k.bin: added to all.i01 ... all.i04")
        self.assertEqual([self.read(f"all.i0{v}") for v in range(1, 5)], volumes)

    def test_stdin_when_it_is_a_file_keeps_its_time(self):
        src = self.put("y.bin", b"abc")
        os.utime(src, (1714946890, 1714946890))
        with open(src, "rb") as f:
            r = subprocess.run([TOOL, "--name", "z.bin", "-o", "out", "-"], stdin=f, cwd=self.dir, env=self.env,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.run_tool(["-x", "-o", "back", "out/z.ish"]).returncode, 0)
        self.assertEqual(os.stat(self.path("back/z.bin")).st_mtime, 1714946890)


def make_japanese_locale(where, source="ja_JP"):
    """ja_JP.UTF-8 (or another SOURCE.UTF-8) in a folder of our own (LOCPATH), or None where it cannot be made."""
    try:
        subprocess.run(["localedef", "-i", source, "-f", "UTF-8", os.path.join(where, source + ".UTF-8")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        return where
    except (OSError, subprocess.CalledProcessError):
        return None


class Bilingual(ToolTest):
    """Runs in English and, under a ja_JP.UTF-8 of our own, in Japanese; runs as another user."""
    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp(prefix="ish32-locale-")
        os.chmod(cls.locales, 0o755)  # the unreadable-file case runs as another user
        cls.locpath = make_japanese_locale(cls.locales)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def env_for(self, lang):
        env = dict(self.env)
        if lang == "ja":
            self.assertIsNotNone(self.locpath, "localedef could not make ja_JP.UTF-8 (Debian's locales package)")
            env.update({"LANG": "ja_JP.UTF-8", "LOCPATH": self.locpath})
        else:
            env.update({"LANG": "C"})
        return env

    def copy_of_the_tool(self):
        """The command and its library where any user may run them."""
        bin_dir, lib_dir = self.path("tool", "bin"), self.path("tool", "lib")
        os.makedirs(bin_dir)
        os.makedirs(lib_dir)
        shutil.copy2(TOOL, bin_dir)
        real_lib = os.path.join(os.path.dirname(os.path.realpath(TOOL)), "..", "lib")
        for name in os.listdir(real_lib):
            if name.startswith("libish32.so"):
                shutil.copy2(os.path.join(real_lib, name), lib_dir, follow_symlinks=False)
        for d in (self.path("tool"), bin_dir, lib_dir):
            os.chmod(d, 0o755)
        return os.path.join(bin_dir, os.path.basename(TOOL))

    def as_another_user(self):
        """The command to run and what to run it as, so that a folder or file without write
        permission holds: root writes everywhere, so then as nobody."""
        if os.geteuid() != 0:
            return TOOL, None
        return self.copy_of_the_tool(), lambda: (os.setgid(65534), os.setuid(65534))


class Messages(Bilingual):

    def test_each_failure_names_the_file_and_the_reason(self):
        self.put("big.bin", noise(65536, 7))
        self.put("secret.txt", b"x")
        os.chmod(self.path("secret.txt"), 0)
        self.put("plain.txt", b"no ISH here\n")
        os.mkdir(self.path("folder"))
        tool = TOOL
        as_other = None
        if os.geteuid() == 0:
            # root reads every file: the unreadable case runs as nobody
            tool = self.copy_of_the_tool()
            as_other = lambda: (os.setgid(65534), os.setuid(65534))
        full_disk = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4000, 4000))
        cases = [
            # args, status, English, Japanese, run as
            (["memo.txt"], 2, "ish32: memo.txt: No such file or directory\n",
             "ish32: memo.txt: そのようなファイルやディレクトリはありません\n", None),
            (["-x", "folder"], 2, "ish32: folder: Is a directory (-r reads every file under it)\n",
             "ish32: folder: ディレクトリです (-r で中のファイルをすべて読みます)\n", None),
            (["secret.txt"], 2, "ish32: secret.txt: Permission denied\n", "ish32: secret.txt: 許可がありません\n",
             as_other),
            (["--bogus", "x"], 64, "ish32: unknown option '--bogus'\nTry 'ish32 --help' for more information.\n",
             "ish32: 不明なオプションです: '--bogus'\n詳しくは 'ish32 --help' を見てください。\n", None),
            (["-x", "plain.txt"], 2, "ish32: plain.txt: no ISH text found\n",
             "ish32: plain.txt: ISHテキストが見つかりません\n", None),
            (["big.bin"], 2, "ish32: ./big.ish: no space left on the disk (or the file size limit reached)\n",
             "ish32: ./big.ish: ディスクの空きがありません(またはファイルサイズの上限に達しました)\n", full_disk),
            (["--title-lines"], 64,
             "ish32: option '--title-lines' needs an argument\nTry 'ish32 --help' for more information.\n",
             "ish32: オプション '--title-lines' には引数が必要です\n詳しくは 'ish32 --help' を見てください。\n", None),
            (["-c", "sjis", "--volume-lines=81", "big.bin"], 64,
             "ish32: --volume-lines=81: too few lines for a volume of one block in this coding with these title "
             "lines; give at least 82 (or 0 for one text)\nTry 'ish32 --help' for more information.\n",
             "ish32: --volume-lines=81 ではこの符号化と表題行で一巻に一ブロックも入りません。82 以上を指定して"
             "ください(0 は分割なし)\n詳しくは 'ish32 --help' を見てください。\n", None),
        ]
        before = self.entries()
        for args, status, english, japanese, preexec in cases:
            for lang, want in (("en", english), ("ja", japanese)):
                with self.subTest(args=args, lang=lang):
                    env = self.env_for(lang)
                    if preexec is as_other:
                        env.pop("XDG_RUNTIME_DIR", None)
                    r = subprocess.run([tool if preexec is as_other else TOOL] + args, cwd=self.dir, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=preexec, timeout=60)
                    self.assertEqual(r.returncode, status)
                    self.assertEqual(r.stderr.decode(), want)
                    self.assertEqual(r.stdout, b"")
                    # nothing half made is left behind
                    self.assertEqual(self.entries(), before)

    def test_the_language_is_that_of_the_locale_loaded(self):
        os.mkdir(self.path("folder"))
        os.mkdir(self.path("no-locales"))
        english = "ish32: folder: Is a directory (-r reads every file under it)\n"
        japanese = "ish32: folder: ディレクトリです (-r で中のファイルをすべて読みます)\n"
        for more, want in [
            ({"LANG": "ja_JP.UTF-8", "LOCPATH": self.locpath}, japanese),
            # asked for, but not installed: C is loaded, and the system's texts are English
            ({"LANG": "ja_JP.UTF-8", "LOCPATH": self.path("no-locales")}, english),
            ({"LANG": "en_US.UTF-8", "LC_MESSAGES": "ja_JP.UTF-8", "LOCPATH": self.path("no-locales")}, english),
            # LANGUAGE goes first, as gettext takes it, under any locale but C
            ({"LANG": "C.UTF-8", "LANGUAGE": "ja"}, japanese),
            ({"LANG": "ja_JP.UTF-8", "LOCPATH": self.locpath, "LANGUAGE": "C:ja"}, english),
            ({"LANG": "C", "LANGUAGE": "ja"}, english),
            ({"LC_ALL": "C", "LANG": "ja_JP.UTF-8", "LOCPATH": self.locpath}, english),
        ]:
            with self.subTest(more=more):
                r = self.run_tool(["-x", "folder"], env=dict(self.env, **more))
                self.assertEqual((r.returncode, r.stderr.decode()), (2, want))

    def test_warnings_and_the_worst_status_of_several_jobs(self):
        self.put("a.txt", b"a")
        self.put("b.txt", b"b")
        self.assertEqual(self.run_tool(["a.txt"]).returncode, 0)
        again = self.run_tool(["a.txt", "b.txt"], env=self.env_for("en"))
        self.assertEqual(again.returncode, 1)
        self.assertEqual(again.stderr.decode(),
                         "ish32: ./a.ish: there already; left alone (see -f and --overwrite)\n")
        self.assertTrue(os.path.exists(self.path("b.ish")))
        self.assertEqual(self.run_tool(["-q", "a.txt"]).stderr, b"")
        self.assertEqual(self.run_tool(["-f", "a.txt"]).returncode, 0)
        # a failing job does not stop the others, unless asked
        os.remove(self.path("b.ish"))
        r = self.run_tool(["missing.txt", "b.txt"])
        self.assertEqual(r.returncode, 2)
        self.assertTrue(os.path.exists(self.path("b.ish")))
        os.remove(self.path("b.ish"))
        r = self.run_tool(["--fail-fast", "missing.txt", "b.txt"])
        self.assertEqual(r.returncode, 2)
        self.assertFalse(os.path.exists(self.path("b.ish")))
        # a damaged file is named, once
        self.put("d5.txt", vector("damaged/D5-three-lines-one-block.txt"))
        r = self.run_tool(["-x", "-o", "out", "d5.txt"], env=self.env_for("en"))
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode(), "ish32: d5.txt: the file rand64k.bin is damaged beyond repair; not restored\n")
        self.assertFalse(os.path.exists(self.path("out")))  # made for it, and nothing came

    def test_each_file_not_put_in_place_is_named_with_its_cause(self):
        self.put("abc.ish", vector("encoded/abc.jis7.unix.ish"))  # abc.txt of 2024-05-06
        self.put("a.txt", b"a")
        self.put("d5.txt", vector("damaged/D5-three-lines-one-block.txt"))
        tool, other = self.as_another_user()
        text_time = 1714946890

        def existing(mtime=text_time, mode=0o644):
            os.makedirs(self.path("out"), exist_ok=True)
            self.put("out/abc.txt", b"mine")
            os.utime(self.path("out/abc.txt"), (mtime, mtime))
            os.chmod(self.path("out/abc.txt"), mode)

        def read_only_folder():
            os.mkdir(self.path("out"), 0o555)
            os.chmod(self.path("out"), 0o555)

        def folder_at_the_name():
            os.makedirs(self.path("out/abc.txt"))

        def read_only_text():
            self.put("a.ish", b"old")
            os.chmod(self.path("a.ish"), 0o444)

        cases = [
            # what, args, set up, run as another user, status, English, Japanese
            ("never", ["-x", "-o", "out", "abc.ish"], existing, False, 1,
             "ish32: out/abc.txt: there already; left alone (see -f and --overwrite)\n",
             "ish32: out/abc.txt: 既にあります。そのままにしました(-f と --overwrite を参照)\n"),
            ("newer, the file there as new", ["-x", "--overwrite=newer", "-o", "out", "abc.ish"], existing, False, 1,
             "ish32: out/abc.txt: not older than the file in the text; left alone\n",
             "ish32: out/abc.txt: テキストのファイルより古くないので、そのままにしました\n"),
            ("newer, the file there older", ["-x", "--overwrite=newer", "-o", "out", "abc.ish"],
             lambda: existing(text_time - 1), False, 0, "", ""),
            ("a read-only file", ["-x", "-f", "-o", "out", "abc.ish"], lambda: existing(mode=0o444), False, 2,
             "ish32: out/abc.txt: read-only; not replaced\n",
             "ish32: out/abc.txt: 読み取り専用なので置き換えていません\n"),
            ("a read-only folder", ["-x", "-o", "out", "abc.ish"], read_only_folder, True, 2,
             "ish32: out/abc.txt: cannot be made: its folder is read-only\n",
             "ish32: out/abc.txt: 作成できません。フォルダが読み取り専用です\n"),
            ("a folder of that name", ["-x", "-f", "-o", "out", "abc.ish"], folder_at_the_name, False, 2,
             "ish32: out/abc.txt: cannot be made: Is a directory\n",
             "ish32: out/abc.txt: 作成できません: ディレクトリです\n"),
            ("damaged", ["-x", "-o", "out", "d5.txt"], lambda: os.mkdir(self.path("out")), False, 2,
             "ish32: d5.txt: the file rand64k.bin is damaged beyond repair; not restored\n",
             "ish32: d5.txt: ファイル rand64k.bin は壊れていて修復できません。復元していません\n"),
            ("create, a read-only text", ["-f", "a.txt"], read_only_text, False, 2,
             "ish32: ./a.ish: read-only; not replaced\n",
             "ish32: ./a.ish: 読み取り専用なので置き換えていません\n"),
            ("create, a read-only folder", ["-o", "out", "a.txt"], read_only_folder, True, 2,
             "ish32: out/a.ish: cannot be made: its folder is read-only\n",
             "ish32: out/a.ish: 作成できません。フォルダが読み取り専用です\n"),
        ]
        for what, args, set_up, as_other, status, english, japanese in cases:
            for lang, want in (("en", english), ("ja", japanese)):
                with self.subTest(what=what, lang=lang):
                    for name in ("out", "a.ish"):
                        if os.path.exists(self.path(name)):
                            os.chmod(self.path(name), 0o755)
                    shutil.rmtree(self.path("out"), ignore_errors=True)
                    if os.path.exists(self.path("a.ish")):
                        os.remove(self.path("a.ish"))
                    set_up()
                    env = self.env_for(lang)
                    if as_other and other:
                        env.pop("XDG_RUNTIME_DIR", None)
                    r = subprocess.run([tool if as_other else TOOL] + args, cwd=self.dir, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=other if as_other else None, timeout=60)
                    self.assertEqual(r.stderr.decode(), want)
                    self.assertEqual(r.returncode, status)
                    if status:  # what was there stays
                        self.assertNotIn(".ish32-", " ".join(os.listdir(self.dir) + (
                            os.listdir(self.path("out")) if os.path.isdir(self.path("out")) else [])))
                    if what.startswith("newer"):
                        self.assertEqual(self.read("out/abc.txt"), b"abc" if status == 0 else b"mine")

    def test_standard_input_kept_for_a_create(self):
        self.assertTrue(KILLPOINT, "ISH32_KILLPOINT names the fault injector")
        os.mkdir(self.path("tmp"))
        tmp = self.path("tmp")
        inject = {"LD_PRELOAD": KILLPOINT,
                  "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        cases = [
            # what, standard input, more environment, English, Japanese (after "ish32: (standard input): ")
            ("endless", "/dev/zero", dict(inject, TMPDIR=tmp, ISH32_ZEROS_AS_HOLES="1"),
             "holds 4 GiB or more; files of 4 GiB or more cannot be made into ISH texts",
             "4 GiB 以上あります。4 GiB 以上のファイルはISHテキストにできません"),
            ("its disk full", "/dev/urandom", dict(inject, TMPDIR=tmp, ISH32_FULL_AFTER="3000000"),
             f"no space left in {tmp} to keep it for the job (TMPDIR names another folder)",
             f"{tmp} に一時保存する空きがありません(TMPDIR で別のフォルダを指定できます)"),
            ("no such folder", "/dev/urandom", {"TMPDIR": self.path("none")},
             f"cannot be kept in {self.path('none')} for the job: No such file or directory",
             f"{self.path('none')} に一時保存できません: そのようなファイルやディレクトリはありません"),
        ]
        for what, source, more, english, japanese in cases:
            for lang, want, name in (("en", english, "(standard input)"), ("ja", japanese, "(標準入力)")):
                with self.subTest(what=what, lang=lang):
                    with open(source, "rb") as stdin:
                        r = subprocess.run([TOOL, "-c", "jis7", "--name", "x", "-o", "out", "-"], cwd=self.dir,
                                           env=dict(self.env_for(lang), **more), stdin=stdin,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(r.stderr.decode(), f"ish32: {name}: {want}\n")
                    self.assertEqual(r.returncode, 2)
                    # the spool is gone with its room, and the folder made for the text too
                    self.assertEqual(self.entries("tmp"), [])
                    self.assertEqual(self.entries(), ["run", "tmp"])

    def test_no_folder_is_left_made_for_nothing(self):
        self.put("plain.txt", b"no ISH here\n")
        self.put("abc.ish", vector("encoded/abc.jis7.unix.ish"))
        os.mkdir(self.path("mine"))
        for args, status, made in [
            (["-x", "-o", "new/deeper", "plain.txt"], 2, False),
            (["-x", "-o", "mine/new", "plain.txt"], 2, False),  # the folder that was there stays
            (["-x", "-p", "*.lzh", "-o", "new", "abc.ish"], 1, False),
            (["-x", "-o", "new/deeper", "abc.ish"], 0, True),
        ]:
            with self.subTest(args=args):
                r = self.run_tool(args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(self.entries(), sorted(["abc.ish", "mine", "plain.txt", "run"] + made * ["new"]))
                self.assertEqual(self.entries("mine"), [])
                if made:
                    self.assertEqual(self.read("new/deeper/abc.txt"), b"abc")
                shutil.rmtree(self.path("new"), ignore_errors=True)

    def test_help_and_version(self):
        for lang, word in (("en", "Exit status:"), ("ja", "終了ステータス:")):
            r = self.run_tool(["--help"], env=self.env_for(lang))
            self.assertEqual(r.returncode, 0)
            self.assertIn(word, r.stdout.decode())
            self.assertEqual(r.stderr, b"")
        # the program's version and the library's, each named
        self.assertTrue(VERSION_LINE.startswith("ish32 "), "ISH32_VERSION_LINE names the tool's version")
        self.assertEqual(self.run_tool(["-V"]).stdout.decode(), VERSION_LINE + "\nlibish32 0.37\n")


class Listing(ToolTest):
    def test_json_holds_the_names_of_the_text_listing(self):
        texts = [self.put("mail.txt", vector("encoded/pair.jis7.unix.ish") + vector("encoded/jname.jis8.msdos.ish")),
                 self.put("with blanks.ish", vector("damaged/D1-one-line-deleted.txt"))]
        self.put("plain.txt", b"nothing\n")
        text = self.run_tool(["-l"] + texts)
        self.assertEqual(text.returncode, 1, text.stderr)  # one file restores only by repair
        lines = text.stdout.decode().splitlines()
        at = lines[1].index("Name")
        text_names = [l[at:] for l in lines if l and not l.endswith(":") and not l.lstrip().startswith("Size")]
        r = self.run_tool(["-l", "--format=json"] + texts + ["plain.txt"])
        self.assertEqual(r.returncode, 2)
        doc = json.loads(r.stdout)
        self.assertEqual([s["source"] for s in doc], texts + ["plain.txt"])
        self.assertEqual([f["name"] for s in doc for f in s["files"]], text_names)
        self.assertEqual(text_names, ["abc.txt", "one.bin", "日本語.txt", "rand64k.bin"])
        self.assertEqual(doc[2], {"source": "plain.txt", "error": "no ISH text found", "files": []})
        abc = doc[0]["files"][0]
        self.assertEqual(abc, {"name": "abc.txt", "header_name": "abc.txt", "long_name": "abc.txt", "size": 3,
                               "time": "2024-05-06T07:08:10+09:00", "coding": "jis7", "os": "UNIX", "volumes": 1,
                               "volume": None, "missing": [], "state": "intact", "repaired_records": 0})
        self.assertEqual(doc[1]["files"][0]["state"], "repairable")
        self.assertGreater(doc[1]["files"][0]["repaired_records"], 0)
        # a multi-volume set, and standard input
        mv = self.run_tool(["-l", "--format=json", os.path.join(VECTORS, "encoded/rand64k.jis7.msdos.mv400.i01")])
        self.assertEqual(json.loads(mv.stdout)[0]["files"][0]["volumes"], 4)
        piped = self.run_tool(["-l", "--format=json", "-"], stdin=vector("encoded/pair.jis7.unix.ish"))
        self.assertEqual([f["name"] for f in json.loads(piped.stdout)[0]["files"]], ["abc.txt", "one.bin"])



def repaired(text, name="rand64k.bin", records=1):
    return (f"ish32: {text}: the file {name} restores only by repair (records rebuilt: {records})\n",
            f"ish32: {text}: ファイル {name} は修復すれば復元できます(再構成したレコード: {records})\n")


def unrestorable(text, name="rand64k.bin"):
    return (f"ish32: {text}: the file {name} is damaged beyond repair; it cannot be restored\n",
            f"ish32: {text}: ファイル {name} は壊れていて修復できません。復元できません\n")


def no_text(path):
    return f"ish32: {path}: no ISH text found\n", f"ish32: {path}: ISHテキストが見つかりません\n"


class Testing(Bilingual):
    """-t and -l: each file's CRC checked, nothing written, the status of the worst file."""

    def test_the_worst_file_decides_and_nothing_is_written(self):
        intact = vector("encoded/pair.jis7.unix.ish")
        self.put("pair.ish", intact)
        self.put("d1.txt", vector("damaged/D1-one-line-deleted.txt"))
        self.put("d5.txt", vector("damaged/D5-three-lines-one-block.txt"))
        self.put("mail.txt", intact + vector("damaged/D5-three-lines-one-block.txt") +
                 vector("damaged/D1-one-line-deleted.txt"))
        self.put("plain.txt", b"no ISH here\n")
        for v in range(1, 3):  # half a set of volumes
            self.put(f"half.i0{v}", vector(f"encoded/rand64k.jis7.msdos.mv400.i0{v}"))
        mv = os.path.join(VECTORS, "encoded/rand64k.jis7.msdos.mv400.i01")
        cases = [
            # inputs, status, what -t tells (English, Japanese); -l tells only what is not a listing
            (["pair.ish"], 0, ("", ""), ("", "")),
            ([mv], 0, ("", ""), ("", "")),
            (["d1.txt"], 1, repaired("d1.txt"), ("", "")),
            (["pair.ish", "d1.txt"], 1, repaired("d1.txt"), ("", "")),
            (["d5.txt"], 2, unrestorable("d5.txt"), ("", "")),
            # half a set: not damaged, and not to be restored from it alone
            (["half.i01"], 1, ("ish32: rand64k.bin: missing from the inputs: volumes 3, 4 of 4; "
                               "it cannot be restored from them alone\n",
                               "ish32: rand64k.bin: 入力にない巻があります(全4巻のうち第3, 4巻)。"
                               "これらの入力だけでは復元できません\n"), ("", "")),
            (["mail.txt"], 2, tuple(a + b for a, b in zip(unrestorable("mail.txt"), repaired("mail.txt"))), ("", "")),
            (["plain.txt", "pair.ish"], 2, no_text("plain.txt"), no_text("plain.txt")),
        ]
        stamps = lambda: {n: os.stat(self.path(n)).st_mtime_ns for n in self.entries() if n != "run"}
        before = stamps()
        for inputs, status, told, listed in cases:
            for lang, i in (("en", 0), ("ja", 1)):
                with self.subTest(inputs=inputs, lang=lang):
                    t = self.run_tool(["-t"] + inputs, env=self.env_for(lang))
                    self.assertEqual((t.returncode, t.stderr.decode(), t.stdout), (status, told[i], b""))
                    lst = self.run_tool(["-l"] + inputs, env=self.env_for(lang))
                    self.assertEqual((lst.returncode, lst.stderr.decode()), (status, listed[i]))
                    j = self.run_tool(["-l", "--format=json"] + inputs, env=self.env_for(lang))
                    self.assertEqual(j.returncode, status)
        # standard input; -q keeps the warning back but not the status; -v tells each file
        r = self.run_tool(["-t", "-"], stdin=self.read("d1.txt"))
        self.assertEqual((r.returncode, r.stderr.decode()), (1, repaired("(standard input)")[0]))
        r = self.run_tool(["-t", "-q", "d1.txt", "d5.txt"])
        self.assertEqual((r.returncode, r.stderr.decode()), (2, unrestorable("d5.txt")[0]))
        r = self.run_tool(["-t", "-v", "pair.ish"], env=self.env_for("ja"))
        self.assertEqual((r.returncode, r.stderr.decode()),
                         (0, "ish32: pair.ish: ファイル abc.txt は壊れていません\n"
                             "ish32: pair.ish: ファイル one.bin は壊れていません\n"))
        # nothing made, nothing touched
        self.assertEqual(stamps(), before)


def volume(v):
    return vector(f"encoded/rand64k.jis7.msdos.mv400.i0{v}")


def without_lines(text, first, last):
    """The text with its lines first..last (1-based) gone: past what a block's V and D rebuild."""
    lines = text.split(b"\n")
    return b"\n".join(lines[:first - 1] + lines[last:])


class Volumes(Bilingual):
    """A set of four volumes, each in a text of its own (a set posted to a board over four days):
    volumes kept in the output folder until the last one comes, whatever the order and the calls."""

    def setUp(self):
        super().setUp()
        self.whole = vector("inputs/rand64k.bin")
        for v in range(1, 5):
            self.put(f"post{v}.txt", volume(v))
        os.mkdir(self.path("out"))

    def restore(self, *inputs, lang="en", env=None):
        return self.run_tool(["-x", "-o", "out"] + list(inputs), env=env or self.env_for(lang))

    def pieces(self):
        return [n for n in self.entries("out") if n.startswith(".rand64k.bin.ish32-set-")]

    def assert_made(self):
        self.assertEqual(self.entries("out"), ["rand64k.bin"])
        self.assertEqual(self.read("out/rand64k.bin"), self.whole)

    def test_four_inputs_in_every_order(self):
        for order in itertools.permutations(range(1, 5)):
            with self.subTest(order=order):
                for n in self.entries("out"):
                    os.remove(self.path("out", n))
                r = self.restore(*[f"post{v}.txt" for v in order])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assert_made()
                told = r.stderr.decode().splitlines()
                rest = ", ".join(str(v) for v in range(1, 5) if v != order[0])
                self.assertEqual(len(told), 3, told)
                self.assertEqual(told[0], f"ish32: post{order[0]}.txt: rand64k.bin: volume {order[0]} of 4 kept; "
                                          f"volumes {rest} still missing")
                last = order[3]
                self.assertEqual(told[2], f"ish32: post{order[2]}.txt: rand64k.bin: volumes "
                                          f"{', '.join(str(v) for v in range(1, 5) if v != last)} of 4 kept; "
                                          f"volume {last} still missing")

    def test_two_calls_of_two_volumes_in_both_languages(self):
        told = {
            "en": ["ish32: post3.txt: rand64k.bin: volume 3 of 4 kept; volumes 1, 2, 4 still missing",
                   "ish32: post1.txt: rand64k.bin: volumes 1, 3 of 4 kept; volumes 2, 4 still missing",
                   "ish32: post4.txt: rand64k.bin: volumes 1, 3, 4 of 4 kept; volume 2 still missing"],
            "ja": ["ish32: post3.txt: rand64k.bin: 全4巻のうち第3巻を保存しました。第1, 2, 4巻がまだありません",
                   "ish32: post1.txt: rand64k.bin: 全4巻のうち第1, 3巻を保存しました。第2, 4巻がまだありません",
                   "ish32: post4.txt: rand64k.bin: 全4巻のうち第1, 3, 4巻を保存しました。第2巻がまだありません"],
        }
        for lang in ("en", "ja"):
            with self.subTest(lang=lang):
                for n in self.entries("out"):
                    os.remove(self.path("out", n))
                r = self.restore("post3.txt", "post1.txt", lang=lang)
                # nothing under a real name yet: a warning
                self.assertEqual((r.returncode, r.stderr.decode().splitlines()), (1, told[lang][:2]))
                self.assertEqual(len(self.pieces()), 1)
                self.assertEqual(self.entries("out"), self.pieces())
                r = self.restore("post4.txt", "post2.txt", lang=lang)
                self.assertEqual((r.returncode, r.stderr.decode().splitlines()), (0, told[lang][2:]))
                self.assert_made()

    def test_a_volume_lost_is_named_and_listed(self):
        r = self.restore("post1.txt", "post2.txt", "post4.txt")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode().splitlines()[-1],
                         "ish32: post4.txt: rand64k.bin: volumes 1, 2, 4 of 4 kept; volume 3 still missing")
        self.assertEqual(self.entries("out"), self.pieces())
        # a listing: each volume of its set; -t: what is missing
        lst = self.run_tool(["-l", "post4.txt", "post1.txt", "post2.txt"])
        self.assertEqual(lst.returncode, 1)
        names = [l.split("  ")[-1].strip() for l in lst.stdout.decode().splitlines() if "rand64k" in l]
        self.assertEqual(names, ["rand64k.bin (volume 4 of 4)", "rand64k.bin (volume 1 of 4)",
                                 "rand64k.bin (volume 2 of 4)"])
        t = self.run_tool(["-t", "post4.txt", "post1.txt", "post2.txt"])
        self.assertEqual((t.returncode, t.stderr.decode()),
                         (1, "ish32: rand64k.bin: missing from the inputs: volume 3 of 4; "
                             "it cannot be restored from them alone\n"))
        j = json.loads(self.run_tool(["-l", "--format=json", "post2.txt"]).stdout)[0]["files"][0]
        self.assertEqual((j["volume"], j["volumes"], j["missing"], j["state"]), (2, 4, [1, 3, 4], "intact"))
        # the whole set across the inputs listed: shown once, as complete
        lst = self.run_tool(["-l", "post4.txt", "post1.txt", "post3.txt", "post2.txt"])
        self.assertEqual(lst.returncode, 0)
        out = lst.stdout.decode()
        whole = out[out.index("sets whose volumes are all in the inputs listed:"):].splitlines()
        self.assertEqual(len(whole), 3)
        self.assertTrue(whole[2].endswith(" intact     rand64k.bin"), whole)
        # the lost one comes: the file, and nothing else
        r = self.restore("post3.txt")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assert_made()

    def test_a_volume_twice_and_a_damaged_copy(self):
        bad = without_lines(volume(2), 10, 16)
        self.put("bad2.txt", bad)
        self.put("twice2.txt", bad + volume(2))
        # the damaged copy alone: damaged, and nothing of it kept
        r = self.restore("post1.txt", "bad2.txt")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode().splitlines()[-1],
                         "ish32: bad2.txt: the file rand64k.bin is damaged beyond repair; not restored")
        self.assertEqual(len(self.pieces()), 1)
        # a volume twice; in one text, the intact copy after a damaged one
        r = self.restore("post3.txt", "post3.txt", "twice2.txt", "post4.txt")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_made()
        # the damaged copy in a text of the whole set, after the set's own
        os.remove(self.path("out", "rand64k.bin"))
        self.put("all.txt", volume(1) + bad + volume(3) + volume(2) + volume(4))
        r = self.restore("all.txt")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assert_made()

    def test_a_piece_whose_set_then_comes_whole(self):
        self.assertEqual(self.restore("post2.txt").returncode, 1)
        self.put("all.txt", b"".join(volume(v) for v in (1, 2, 3, 4)))
        r = self.restore("all.txt")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assert_made()

    def test_the_classic_converters_intermediate_file_is_finished(self):
        # our piece has the layout of the classic's BASE.#NN
        self.assertEqual(self.restore("post1.txt", "post2.txt").returncode, 1)
        os.rename(self.path("out", self.pieces()[0]), self.path("out", "rand64k.#00"))
        data = self.read("out/rand64k.#00")
        self.assertEqual(data[65536 + 32:65536 + 66], b"ID block for multi volume ish file")
        self.assertEqual(data[65536 + 224], 0b11)
        r = self.restore("post4.txt", "post3.txt")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_made()

    def test_a_folder_that_cannot_hold_the_piece(self):
        tool, as_user = self.as_another_user()
        os.chmod(self.path("out"), 0o555)
        for n in ("post1.txt",):
            os.chmod(self.path(n), 0o644)
        r = subprocess.run([tool, "-x", "-o", "out", "post1.txt"], cwd=self.dir, env=self.env_for("en"),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, preexec_fn=as_user)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.decode(), "ish32: out/rand64k.bin: cannot be made: its folder is read-only\n")
        self.assertEqual(self.entries("out"), [])
        self.assertEqual(self.read("post1.txt"), volume(1))

    def test_a_kill_at_any_point_leaves_the_old_piece_or_the_new_and_never_a_wrong_file(self):
        self.assertTrue(KILLPOINT, "ISH32_KILLPOINT names the fault injector")
        inject = {"LD_PRELOAD": KILLPOINT,
                  "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        state = lambda: {n: self.read("out/" + n) for n in self.entries("out")}
        def put_state(s):
            for n in self.entries("out"):
                os.remove(self.path("out", n))
            for n, data in s.items():
                with open(self.path("out", n), "wb") as f:
                    f.write(data)
        # the states the calls go through: volume 1 kept, 1 and 3, 1 to 3, the file
        self.assertEqual(self.restore("post1.txt").returncode, 1)
        states = [state()]
        for step in ("post3.txt", "post2.txt", "post4.txt"):
            self.restore(step)
            states.append(state())
        self.assertEqual(states[-1], {"rand64k.bin": self.whole})
        trace = self.path("trace")
        for k, step in enumerate(("post3.txt", "post2.txt", "post4.txt")):
            before, after = states[k], states[k + 1]
            put_state(before)
            if os.path.exists(trace):
                os.remove(trace)
            self.restore(step, env=dict(self.env, ISH32_TRACE=trace, **inject))
            with open(trace) as f:
                calls = [l.strip() for l in f if l.strip() != "thread"]
            self.assertTrue(any(c.startswith("rename") or c.startswith("link") for c in calls), calls)
            seen = {}
            for call in calls:
                seen[call] = seen.get(call, 0) + 1
                with self.subTest(step=step, kill=f"{call}:{seen[call]}"):
                    put_state(before)
                    r = self.restore(step, env=dict(self.env, ISH32_KILL_AFTER=f"{call}:{seen[call]}", **inject))
                    self.assertEqual(r.returncode, -signal.SIGKILL)
                    now = state()
                    # never a wrong file; the piece the old one or the new one, never torn
                    if "rand64k.bin" in now:
                        self.assertEqual(now["rand64k.bin"], self.whole)
                    # (a hidden file of the killed call, which the next call sweeps, aside)
                    ours = lambda s: {n: d for n, d in s.items() if re.fullmatch(r"\.rand64k\.bin\.ish32-set-[0-9a-f-]+", n)}
                    piece, old, new = ours(now), ours(before), ours(after)
                    self.assertIn(piece, [old, new])
                    # and the next calls go on from there
                    for v in ("post4.txt", "post2.txt", "post3.txt"):
                        self.restore(v)
                    self.assertEqual(self.read("out/rand64k.bin"), self.whole)
                    self.assertFalse(any(".ish32-" in n and ".ish32-set-" not in n for n in self.entries("out")))


class Stdout(Bilingual):
    """-x -o - (--stdout): the bytes of the one file, and only once it is proved right."""

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("tmp"))
        self.env["TMPDIR"] = self.path("tmp")

    def restore(self, args, stdin=b"", lang="en", more=None, stdout=subprocess.PIPE):
        return subprocess.run([TOOL, "-x"] + args, input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                              env=dict(self.env_for(lang), **(more or {})), cwd=self.dir, timeout=60)

    def test_the_one_file_goes_out_once_it_is_proved_right(self):
        rand = vector("inputs/rand64k.bin")
        self.put("abc.ish", vector("encoded/abc.jis7.unix.ish"))
        self.put("pair.ish", vector("encoded/pair.jis7.unix.ish"))
        self.put("d1.txt", vector("damaged/D1-one-line-deleted.txt"))
        mv = os.path.join(VECTORS, "encoded/rand64k.jis7.msdos.mv400.i01")
        for args, stdin, want in [
            (["-o", "-", "abc.ish"], b"", b"abc"),
            (["--stdout", "d1.txt"], b"", rand),  # repaired on the way
            (["--stdout", "-"], vector("damaged/D1-one-line-deleted.txt"), rand),
            (["-o", "-", mv], b"", rand),
            (["-o", "-", "-p", "one.bin", "pair.ish"], b"", vector("inputs/one.bin")),
        ]:
            with self.subTest(args=args):
                r = self.restore(args, stdin)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, want)
                # nothing restored anywhere, nothing kept
                self.assertEqual(self.entries(), ["abc.ish", "d1.txt", "pair.ish", "run", "tmp"])
                self.assertEqual(self.entries("tmp"), [])

    def test_nothing_goes_out_that_is_not_the_one_whole_file(self):
        self.put("pair.ish", vector("encoded/pair.jis7.unix.ish"))
        self.put("d5.txt", vector("damaged/D5-three-lines-one-block.txt"))
        self.put("both.txt", vector("encoded/abc.jis7.unix.ish") + vector("damaged/D5-three-lines-one-block.txt"))
        self.put("plain.txt", b"no ISH here\n")
        tmp = self.path("tmp")
        several = ("holds more than one file; --stdout writes a single one (-p picks it)",
                   "複数のファイルを含んでいます。--stdout で書き出せるのは一つだけです(-p で選べます)")
        inject = {"LD_PRELOAD": KILLPOINT,
                  "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}
        cases = [
            # args, more environment, status, English, Japanese
            (["pair.ish"], {}, 2, "ish32: pair.ish: " + several[0], "ish32: pair.ish: " + several[1]),
            (["both.txt"], {}, 2, "ish32: both.txt: " + several[0], "ish32: both.txt: " + several[1]),
            (["d5.txt"], {}, 2, "ish32: d5.txt: the file rand64k.bin is damaged beyond repair; not restored",
             "ish32: d5.txt: ファイル rand64k.bin は壊れていて修復できません。復元していません"),
            (["plain.txt"], {}, 2, no_text("plain.txt")[0][:-1], no_text("plain.txt")[1][:-1]),
            (["-p", "*.lzh", "pair.ish"], {}, 1, "ish32: pair.ish: no file in the text matches the patterns",
             "ish32: pair.ish: パターンに合うファイルがテキストにありません"),
            (["d5.txt", "pair.ish"], {}, 64,
             "ish32: --stdout restores the file of one text: give one input\n"
             "Try 'ish32 --help' for more information.",
             "ish32: --stdout で復元するのは一つのテキストのファイルです。入力は一つだけ指定してください\n"
             "詳しくは 'ish32 --help' を見てください。"),
            (["-p", "abc.txt", "pair.ish"], dict(inject, ISH32_FULL_AFTER="1"), 2,
             f"ish32: pair.ish: no space left in {tmp} to keep the restored file until it is proved right "
             "(TMPDIR names another folder)",
             f"ish32: pair.ish: {tmp} に、正しいと確かめるまで復元したファイルを置く空きがありません"
             "(TMPDIR で別のフォルダを指定できます)"),
            (["pair.ish"], {"TMPDIR": self.path("none")}, 2,
             f"ish32: pair.ish: cannot keep the restored file in {self.path('none')} until it is proved right: "
             "No such file or directory",
             f"ish32: pair.ish: 正しいと確かめるまで復元したファイルを {self.path('none')} に置けません: "
             "そのようなファイルやディレクトリはありません"),
        ]
        for args, more, status, english, japanese in cases:
            for lang, want in (("en", english), ("ja", japanese)):
                with self.subTest(args=args, more=more, lang=lang):
                    r = self.restore(["-o", "-"] + args, lang=lang, more=more)
                    self.assertEqual((r.returncode, r.stderr.decode(), r.stdout), (status, want + "\n", b""))
                    self.assertEqual(self.entries("tmp"), [])
                    self.assertEqual(self.entries(), ["both.txt", "d5.txt", "pair.ish", "plain.txt", "run", "tmp"])

    def test_a_second_file_stops_the_restore_as_it_comes(self):
        # Two files, then more lines and an input that never ends: refused at the second file.
        p = subprocess.Popen([TOOL, "-x", "-o", "-", "-"], cwd=self.dir, env=self.env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            p.stdin.write(vector("encoded/pair.jis7.unix.ish") + (b"x" * 70 + b"\n") * 40_000)
            p.stdin.flush()
        except BrokenPipeError:
            pass
        try:
            status = p.wait(timeout=30)
        finally:
            p.kill()
            out, err = p.communicate()
        self.assertEqual(status, 2)
        self.assertEqual(err.decode(), "ish32: (standard input): holds more than one file; "
                                       "--stdout writes a single one (-p picks it)\n")
        self.assertEqual((out, self.entries("tmp")), (b"", []))

    def test_standard_output_is_named_when_it_fails(self):
        self.put("abc.ish", vector("encoded/abc.jis7.unix.ish"))
        self.put("a.bin", b"a")
        for args, english, japanese in [
            (["-x", "-o", "-", "abc.ish"], "No space left on device", "デバイスに空き領域がありません"),
            (["-o", "-", "a.bin"], "no space left on the disk (or the file size limit reached)",
             "ディスクの空きがありません(またはファイルサイズの上限に達しました)"),
        ]:
            for lang, want, name in (("en", english, "(standard output)"), ("ja", japanese, "(標準出力)")):
                with self.subTest(args=args, lang=lang):
                    with open("/dev/full", "wb") as full:
                        r = subprocess.run([TOOL] + args, stdout=full, stderr=subprocess.PIPE, cwd=self.dir,
                                           env=self.env_for(lang), timeout=60)
                    self.assertEqual((r.returncode, r.stderr.decode()), (2, f"ish32: {name}: {want}\n"))
                    self.assertEqual(self.entries("tmp"), [])

    def test_ctrl_c_before_the_file_is_out(self):
        self.assertTrue(KILLPOINT, "ISH32_KILLPOINT names the fault injector")
        env = dict(self.env, LD_PRELOAD=KILLPOINT, ISH32_SIGNAL_AFTER="write",
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        self.put("d1.txt", vector("damaged/D1-one-line-deleted.txt"))
        r = subprocess.run([TOOL, "-x", "-o", "-", "d1.txt"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           cwd=self.dir, env=env, timeout=60)
        self.assertEqual(r.returncode, -signal.SIGINT)
        self.assertEqual((r.stdout, r.stderr.decode()), (b"", "ish32: d1.txt: stopped; nothing was changed\n"))
        self.assertEqual(self.entries("tmp"), [])


class Recursive(Bilingual):
    """-r: every regular file under a folder, in the order of their paths, no link followed."""

    def make_tree(self):
        outside = self.path("outside")
        os.makedirs(outside)
        self.put("outside/far.ish", vector("encoded/one.jis7.unix.ish"))
        for folder in ("t/a", "t/sub/deeper", "t/empty"):
            os.makedirs(self.path(folder))
        self.put("t/a.ish", vector("encoded/text.jis7.unix.ish"))   # before t/a/ byte by byte ('.' < '/')
        self.put("t/a/x.txt", vector("damaged/D1-one-line-deleted.txt"))
        self.put("t/B.ish", vector("encoded/jname.sjis.unix.ish"))  # before t/a.ish ('B' < 'a')
        self.put("t/sub/deeper/pair.ish", vector("encoded/pair.jis7.unix.ish"))
        self.put("t/sub/notes.txt", b"no ISH here\n")
        os.symlink(outside, self.path("t/link-to-folder"))
        os.symlink(self.path("outside/far.ish"), self.path("t/link-to-text.ish"))
        os.mkfifo(self.path("t/fifo"))

    def test_restore_test_and_list_every_text_under_a_folder(self):
        self.make_tree()
        order = ["t/B.ish", "t/a.ish", "t/a/x.txt", "t/sub/deeper/pair.ish"]
        r = self.run_tool(["-l", "-r", "t"])
        self.assertEqual(r.returncode, 1, r.stderr)  # t/a/x.txt restores only by repair
        self.assertEqual(r.stderr, b"")
        self.assertEqual([line[:-1] for line in r.stdout.decode().splitlines() if line.endswith(":")], order)
        j = json.loads(self.run_tool(["-l", "-r", "--format=json", "t"]).stdout)
        self.assertEqual([s["source"] for s in j], order)
        for lang, i in (("en", 0), ("ja", 1)):
            t = self.run_tool(["-t", "-r", "t/"], env=self.env_for(lang))
            self.assertEqual((t.returncode, t.stderr.decode()), (1, repaired("t/a/x.txt")[i]))
        r = self.run_tool(["-x", "-r", "-o", "out", "t"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))  # one.bin of the far text would meet pair's
        self.assertEqual(self.entries("out"), sorted(["readme.txt", "abc.txt", "one.bin", "rand64k.bin", "日本語.txt"]))
        # a folder with no text at all is told; a folder not asked to be read, too
        for args, status, texts in [
            (["-t", "-r", "t/empty"], 2, no_text("t/empty")),
            (["-x", "-r", "-o", "none", "t/sub/notes.txt"], 2, no_text("t/sub/notes.txt")),
            (["-t", "t/sub"], 2, ("ish32: t/sub: Is a directory (-r reads every file under it)\n",
                                  "ish32: t/sub: ディレクトリです (-r で中のファイルをすべて読みます)\n")),
        ]:
            for lang, i in (("en", 0), ("ja", 1)):
                with self.subTest(args=args, lang=lang):
                    r = self.run_tool(args, env=self.env_for(lang))
                    self.assertEqual((r.returncode, r.stderr.decode()), (status, texts[i]))
        self.assertFalse(os.path.exists(self.path("none")))

    def test_create_makes_a_text_beside_each_file(self):
        self.make_tree()
        r = self.run_tool(["-r", "t"])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), "".join(f"ish32: {p}: already an ISH text (.ish); not made into another\n"
                                                    for p in ["t/B.ish", "t/a.ish", "t/sub/deeper/pair.ish"]))
        self.assertEqual(self.entries("t/a"), ["x.ish", "x.txt"])
        self.assertEqual(self.entries("t/sub"), ["deeper", "notes.ish", "notes.txt"])
        self.assertEqual(self.entries("outside"), ["far.ish"])  # no link followed
        self.assertFalse(os.path.exists(self.path("t/fifo.ish")))
        # the texts of all of them on standard output, in order
        r = self.run_tool(["-r", "-q", "-o", "-", "t"])
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        heads = [line.split()[1] for line in r.stdout.decode().splitlines() if line.startswith("<<< ")]
        self.assertEqual(heads, ["x.txt", "notes.txt"])

    def test_a_folder_that_cannot_be_read_is_told_and_the_rest_goes_on(self):
        self.make_tree()
        tool, other = self.as_another_user()
        os.makedirs(self.path("t/locked"))
        os.chmod(self.path("t/locked"), 0)
        for lang, i, why in (("en", 0, "Permission denied"), ("ja", 1, "許可がありません")):
            env = self.env_for(lang)
            env.pop("XDG_RUNTIME_DIR", None)
            r = subprocess.run([tool, "-t", "-r", "t"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               cwd=self.dir, env=env, preexec_fn=other, timeout=60)
            self.assertEqual((r.returncode, r.stderr.decode()), (2, f"ish32: t/locked: {why}\n" + repaired("t/a/x.txt")[i]))
        r = subprocess.run([tool, "-l", "-r", "--format=json", "t"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           cwd=self.dir, env=env, preexec_fn=other, timeout=60)
        self.assertEqual(r.returncode, 2)
        doc = json.loads(r.stdout)
        self.assertEqual([s["source"] for s in doc], ["t/locked", "t/B.ish", "t/a.ish", "t/a/x.txt", "t/sub/deeper/pair.ish"])
        self.assertEqual(doc[0], {"source": "t/locked", "error": "許可がありません", "files": []})


class Meter(ToolTest):
    def run_on_pty(self, args, feed=b"", slowly=False, stderr_to_file=False, env=None):
        """Runs the command with standard error on a pseudo-terminal (or a
        file); gives (status, what reached standard error)."""
        master, slave = pty.openpty()
        err_file = open(self.path("err.txt"), "wb") if stderr_to_file else None
        p = subprocess.Popen([TOOL] + args, cwd=self.dir, env=env or self.env, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=err_file or slave)
        os.close(slave)
        got = b""
        chunks = [feed[i:i + 200_000] for i in range(0, len(feed), 200_000)] if slowly else [feed]
        for chunk in chunks:
            p.stdin.write(chunk)
            p.stdin.flush()
            if slowly:
                time.sleep(0.1)
            while select.select([master], [], [], 0)[0]:
                try:
                    got += os.read(master, 65536)
                except OSError:
                    break
        p.stdin.close()
        p.wait(timeout=60)
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            got += data
        os.close(master)
        if err_file:
            err_file.close()
            got = self.read("err.txt")
        return p.returncode, got

    def test_a_long_job_shows_the_meter_and_ends_its_line(self):
        text = self.run_tool(["--name", "big.bin", "-o", "-", "-"], stdin=noise(2_500_000, 3)).stdout
        # fed for more than a second: the meter comes, with bytes and speed
        status, err = self.run_on_pty(["-x", "-o", "out", "-"], text, slowly=True)
        self.assertEqual(status, 0)
        self.assertIn(b"\rish32: (standard input)  ", err)
        self.assertIn(b" MB/s", err)
        self.assertTrue(err.endswith(b"\r\n"), err[-80:])  # the terminal makes LF into CR LF
        # the same with standard error in a file: nothing at all
        shutil.rmtree(self.path("out"))
        status, err = self.run_on_pty(["-x", "-o", "out", "-"], text, slowly=True, stderr_to_file=True)
        self.assertEqual((status, err), (0, b""))
        # a file of known size: the percent, up to 100
        self.put("big.bin", noise(4_000_000, 4))
        status, err = self.run_on_pty(["--progress", "big.bin"])
        self.assertEqual(status, 0)
        self.assertIn(b"big.bin  100%", err)
        self.assertTrue(err.endswith(b"\r\n"))
        self.assertEqual(err.count(b"\n"), 1)

    def test_the_speed_has_the_decimal_point_of_the_locale(self):
        self.assertIsNotNone(make_japanese_locale(self.dir, "de_DE"), "localedef could not make de_DE.UTF-8")
        self.put("big.bin", noise(4_000_000, 6))
        env = dict(self.env, LANG="de_DE.UTF-8", LOCPATH=self.dir)
        status, err = self.run_on_pty(["--progress", "big.bin"], env=env)
        self.assertEqual(status, 0)
        self.assertRegex(err, rb"big\.bin  100%  [0-9]+,[0-9] MB/s")

    def test_no_meter_for_short_jobs_or_when_quiet(self):
        self.put("small.bin", b"abc" * 1000)
        self.assertEqual(self.run_on_pty(["small.bin"]), (0, b""))
        self.put("big.bin", noise(3_000_000, 5))
        self.assertEqual(self.run_on_pty(["-q", "--progress", "big.bin"]), (0, b""))
        self.assertEqual(self.run_on_pty(["--no-progress", "-f", "big.bin"]), (0, b""))


class Stop(ToolTest):
    def test_ctrl_c_stops_cleanly_and_ends_by_the_signal(self):
        one = self.run_tool(["--name", "one.bin", "-o", "-", "-"], stdin=noise(50_000, 1)).stdout
        two = self.run_tool(["--name", "two.bin", "-o", "-", "-"], stdin=noise(3_000_000, 2)).stdout
        os.mkdir(self.path("out"))
        self.put("out/two.bin", b"the old two")
        os.utime(self.path("out/two.bin"), (1500000000, 1500000000))
        p = subprocess.Popen([TOOL, "-x", "--overwrite=always", "-o", "out", "-"], cwd=self.dir, env=self.env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # the first file whole and the start of the second, then Ctrl+C, then the rest
        p.stdin.write(one + two[:500_000])
        p.stdin.flush()
        time.sleep(0.5)
        p.send_signal(signal.SIGINT)
        time.sleep(0.2)
        try:
            p.stdin.write(two[500_000:])
            p.stdin.close()
        except BrokenPipeError:
            pass
        p.stdin = None
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, -signal.SIGINT)
        self.assertEqual(err.decode(), "ish32: (standard input): stopped; nothing was changed\n")
        # one.bin, placed before the stop, is taken back; two.bin is the old one
        self.assertEqual(self.entries("out"), ["two.bin"])
        self.assertEqual(self.read("out/two.bin"), b"the old two")
        self.assertEqual(os.stat(self.path("out/two.bin")).st_mtime, 1500000000)


    def test_ctrl_c_while_standard_input_is_kept_for_a_create(self):
        os.mkdir(self.path("tmp"))
        env = dict(self.env, TMPDIR=self.path("tmp"))
        p = subprocess.Popen([TOOL, "--name", "x.bin", "-"], cwd=self.dir, env=env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        p.stdin.write(noise(300_000, 9))
        p.stdin.flush()
        time.sleep(0.3)
        p.send_signal(signal.SIGINT)
        time.sleep(0.1)
        try:
            p.stdin.write(b"more")
            p.stdin.close()
        except BrokenPipeError:
            pass
        p.stdin = None
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, -signal.SIGINT)
        self.assertIn(b"stopped; nothing was changed", err)
        self.assertEqual(self.entries(), ["run", "tmp"])
        self.assertEqual(self.entries("tmp"), [])


class Questions(Bilingual):
    def converse(self, args, answer, env=None):
        """Runs the command on a terminal (standard input and error); answers
        its question; gives (status, what it showed)."""
        master, slave = pty.openpty()
        p = subprocess.Popen([TOOL] + args, cwd=self.dir, env=env or self.env, stdin=slave,
                             stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        shown, answered = b"", False
        deadline = time.time() + 30
        while time.time() < deadline:
            ready = select.select([master], [], [], 0.2)[0]
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    break
                if not data:
                    break
                shown += data
            if not answered and shown.endswith(b"[y/N] "):
                os.write(master, answer)
                answered = True
            if p.poll() is not None and not ready:
                break
        p.wait(timeout=30)
        os.close(master)
        return p.returncode, shown

    def test_asked_on_a_terminal_before_a_file_is_replaced(self):
        self.put("memo.txt", b"new words")
        self.put("memo.ish", b"old text")
        status, shown = self.converse(["memo.txt"], b"n\n")
        self.assertEqual(status, 1)
        self.assertIn(b"ish32: replace './memo.ish'? [y/N] ", shown)
        self.assertIn(b"not replaced, as answered", shown)
        self.assertEqual(self.read("memo.ish"), b"old text")
        status, shown = self.converse(["memo.txt"], b"y\n")
        self.assertEqual(status, 0)
        self.assertTrue(self.read("memo.ish").startswith(b"<<< memo.txt"))
        # restoring over a file: both times are told, in the user's language
        self.put("memo.txt", b"older words")
        status, shown = self.converse(["-x", "memo.ish"], b"y\n", env=self.env_for("ja"))
        self.assertEqual(status, 0, shown)
        self.assertIn("」を置き換えますか(既存のファイル / テキストのファイル: ".encode(), shown)
        self.assertEqual(self.read("memo.txt"), b"new words")


class LineForm(ToolTest):
    def test_the_library_line_passes_through(self):
        self.put("notes.txt", b"hello\n")
        os.mkdir(self.path("out"))
        r = self.run_tool(["notes.txt", "/n", "/u", "/s8"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(b"for UNIX ( use jis8 ish )", self.read("notes.ish"))
        r = self.run_tool(["notes.ish /f=out /a"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read("out/notes.txt"), b"hello\n")
        # several files given as words, one line each
        self.put("a.txt", b"a")
        self.put("b.txt", b"b")
        self.assertEqual(self.run_tool(["a.txt", "b.txt", "/n"]).returncode, 0)
        self.assertTrue(os.path.exists(self.path("a.ish")) and os.path.exists(self.path("b.ish")))
        r = self.run_tool(["notes.txt /n /q"], env=dict(self.env, LANG="C"))
        self.assertEqual(r.returncode, 64)
        self.assertEqual(r.stderr, b"ish32: notes.txt /n /q: the library line cannot be read (see --help)\n")


    def test_a_double_dash_ends_the_line_form(self):
        self.put("a.bin", b"a")
        env = dict(self.env, LANG="C")
        # without it, "/tmp" is a switch of the line form: a count of title lines that is no number
        r = self.run_tool(["a.bin", "/tmp"], env=env)
        self.assertEqual((r.returncode, r.stderr), (64, b"ish32: a.bin /tmp: the library line cannot be read (see --help)\n"))
        self.assertFalse(os.path.exists(self.path("a.ish")))
        r = self.run_tool(["--", "a.bin", "/tmp"], env=env)
        self.assertEqual((r.returncode, r.stderr), (2, b"ish32: /tmp: Is a directory (-r reads every file under it)\n"))
        self.assertTrue(self.read("a.ish").startswith(b"<<< a.bin"))


class Completion(ToolTest):
    def complete(self, *words):
        script = (f"source '{COMPLETION}'; COMP_WORDS=({' '.join(repr(w) for w in words)}); "
                  f"COMP_CWORD={len(words) - 1}; _ish32; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        r = subprocess.run(["bash", "-c", script], cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=30)
        self.assertEqual(r.stderr, b"")
        return [w for w in r.stdout.decode().splitlines() if w]

    def test_options_values_and_files(self):
        self.put("mail.txt", b"")
        os.mkdir(self.path("outdir"))
        self.assertEqual(self.complete("ish32", "--cod"), ["--coding="])
        self.assertEqual(self.complete("ish32", "--ov"), ["--overwrite="])
        self.assertEqual(self.complete("ish32", "-c", ""), ["jis7", "jis8", "sjis", "nonkana"])
        self.assertEqual(self.complete("ish32", "--os", "=", "u"), ["unix"])
        self.assertEqual(self.complete("ish32", "--format=j"), ["json"])
        self.assertEqual(self.complete("ish32", "--overwrite", "="), ["never", "newer", "always", "ask"])
        self.assertEqual(self.complete("ish32", "-x", "ma"), ["mail.txt"])
        self.assertEqual(self.complete("ish32", "-o", "o"), ["outdir"])
        self.assertEqual(self.complete("ish32", "--rec"), ["--recursive"])
        self.assertEqual(self.complete("ish32", "--st"), ["--stdout"])
        self.assertEqual(self.complete("ish32", "--te"), ["--test"])
        # after "--" a word that begins with "-" is a name
        self.put("-odd.ish", b"")
        self.assertEqual(self.complete("ish32", "-t", "--", "-o"), ["-odd.ish"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)
