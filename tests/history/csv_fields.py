# Reads a CSV file with Python's csv module and prints every field as the hex of its UTF-8 bytes,
# fields separated by blanks, one record a line, so that a test can compare them exactly.
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f, strict=True):
        print(" ".join(field.encode("utf-8").hex() or "-" for field in row))
