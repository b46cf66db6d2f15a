#!/usr/bin/env python3
"""Writes the record file that an upload of all 50 records from `xdsltm-sim --seed 1` must produce.

The file is made outside the program, so that it checks the program's own decoding: the 50 record
frames are requested over the simulator's pseudo-terminal and decoded here field by field from the
record-frame table, then written with CR LF line ends.

Usage: scripts/regen-golden-records.py SIM [OUTPUT]
       scripts/regen-golden-records.py --check SIM
SIM is the built simulator (build/tools/sim/xdsltm-sim); OUTPUT defaults to
tests/records/data/sim_seed1_records.dsl. --check writes nothing and exits 1 when the committed
file differs from what the simulator gives now.
"""
import os
import select
import subprocess
import sys
import time
import tty
from pathlib import Path

GOLDEN = Path(__file__).resolve().parent.parent / "tests" / "records" / "data" / "sim_seed1_records.dsl"
RECORDS = 50
FRAME_LENGTH = 441
TEXT_BEGIN, TEXT_END = 6, 180
BITS_OFFSET, BITS_LENGTH = 180, 256
PATH_FLAG = 436
# (key, offset, width) of the fields after the rate pairs, in the order they are written.
FIELDS = [
    ("max_up", 48, 5), ("max_dn", 53, 5), ("shuaijian_up", 58, 7), ("shuaijian_dn", 65, 7),
    ("zaosheng_up", 72, 7), ("zaosheng_dn", 79, 7), ("power_up", 86, 7), ("power_dn", 93, 7),
    ("inp_up", 100, 8), ("inp_dn", 108, 8), ("hec_up", 116, 8), ("hec_dn", 124, 8),
    ("ocd_up", 132, 8), ("ocd_dn", 140, 8), ("lcd_up", 148, 8), ("lcd_dn", 156, 8),
    ("delay_up", 164, 8), ("delay_dn", 172, 8),
]
WHITE = " \t\n\v\f\r"


def request(record):
    """The 11-byte record request: 7E 10 02 n 00 01 01, the checksum of bytes 1 to 7, 0D 3E."""
    frame = bytearray([0x7E, 0x10, 0x02, record, 0x00, 0x01, 0x01])
    total = sum(b - 256 if b > 127 else b for b in frame[1:7])
    checksum = (0x10000 - total) & 0xFFFF
    return bytes(frame + bytes([checksum >> 8, checksum & 0xFF, 0x0D, 0x3E]))


def read_frame(fd, timeout=10.0):
    data = b""
    end = time.monotonic() + timeout
    while len(data) < FRAME_LENGTH:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit(f"no whole record frame from the simulator ({len(data)} bytes)")
        data += os.read(fd, FRAME_LENGTH - len(data))
    if data[0] != 0x7E or data[2] != 0x02 or data[-1] != 0x3E:
        raise SystemExit("the simulator's answer is not a record frame")
    return data


def field(text, offset, width):
    """The field's text before its first blank, trimmed; the whole field when it holds no blank."""
    value = text[offset - TEXT_BEGIN:offset - TEXT_BEGIN + width]
    blank = value.find(" ")
    return value if blank < 0 else value[:blank].strip(WHITE)


def decode(frame):
    raw = frame[TEXT_BEGIN:TEXT_END].decode("latin-1")
    text = "".join(" " if c in "\0\t\n\r" else c for c in raw)
    fast = frame[PATH_FLAG] != 0
    carried, other = ("kuaisu", "jiaozhi") if fast else ("jiaozhi", "kuaisu")
    rate_dn = field(text, 43, 5)
    other_value = " " if rate_dn.strip(WHITE) == "" else "0"
    entries = [("status", field(text, 6, 10)), ("mode", field(text, 25, 13)),
               (carried + "_up", field(text, 38, 5)), (carried + "_dn", rate_dn),
               (other + "_up", other_value), (other + "_dn", other_value)]
    entries += [(key, field(text, offset, width)) for key, offset, width in FIELDS]
    bits = "".join(f"{b >> 4},{b & 0x0F}," for b in frame[BITS_OFFSET:BITS_OFFSET + BITS_LENGTH])
    entries.append(("channelbits", bits))
    return entries


def records_file(sim):
    process = subprocess.Popen([sim, "--seed", "1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        device = process.stdout.readline().decode().strip()
        fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
        try:
            tty.setraw(fd)
            lines = []
            for number in range(1, RECORDS + 1):
                os.write(fd, request(number))
                lines.append(f"[Rec {number}]")
                lines += [f"{key}={value}" for key, value in decode(read_frame(fd))]
            return "".join(line + "\r\n" for line in lines).encode("latin-1")
        finally:
            os.close(fd)
    finally:
        process.terminate()
        process.wait(timeout=10)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    if len(args) not in (1, 2) or (check and len(args) != 1):
        print(__doc__, file=sys.stderr)
        return 2
    content = records_file(args[0])
    if check:
        if GOLDEN.read_bytes() != content:
            print(f"{GOLDEN} differs from what the simulator gives now; run scripts/regen-golden-records.py SIM",
                  file=sys.stderr)
            return 1
        return 0
    Path(args[1] if len(args) == 2 else GOLDEN).write_bytes(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
