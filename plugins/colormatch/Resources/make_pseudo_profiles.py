#!/usr/bin/python3
# Writes the two pseudo-profiles of the colour plug-in's resources with
# lcms2's built-in profile functions (liblcms2-2): a v2 Lab profile
# (cmsCreateLab2Profile, D50) and a v2 XYZ profile (cmsCreateXYZProfile,
# version set to 2.1). Run once; the outputs are committed beside it.
import ctypes
import os
import sys

lcms = ctypes.CDLL("liblcms2.so.2")
lcms.cmsCreateLab2Profile.restype = ctypes.c_void_p
lcms.cmsCreateLab2Profile.argtypes = [ctypes.c_void_p]
lcms.cmsCreateXYZProfile.restype = ctypes.c_void_p
lcms.cmsSetProfileVersion.argtypes = [ctypes.c_void_p, ctypes.c_double]
lcms.cmsSaveProfileToFile.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]

out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
for name, make in (("VarloLAB.icc", lambda: lcms.cmsCreateLab2Profile(None)),
                   ("VarloXYZ.icc", lcms.cmsCreateXYZProfile)):
    h = make()
    lcms.cmsSetProfileVersion(h, 2.1)
    if not lcms.cmsSaveProfileToFile(h, os.path.join(out, name).encode()):
        sys.exit("could not write " + name)
    lcms.cmsCloseProfile(h)
