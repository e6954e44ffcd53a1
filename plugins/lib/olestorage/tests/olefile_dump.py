#!/usr/bin/python3
# Lists a compound file through olefile, an independent reader: the first
# line is isOleFile; then one line per stream, the hex of its UTF-8 path
# and its size, its bytes written to OUTDIR/<line number>. Whatever olefile
# finds incorrect in the file fails.
import os
import sys

import olefile

path, outdir = sys.argv[1], sys.argv[2]
print(1 if olefile.isOleFile(path) else 0)
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
for i, entry in enumerate(ole.listdir()):
    name = '/'.join(entry)
    print(name.encode('utf-8').hex(), ole.get_size(name))
    with open(os.path.join(outdir, str(i)), 'wb') as f:
        f.write(ole.openstream(name).read())
ole.close()
