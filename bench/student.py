"""What a student writes instead of running vantorel-batch: one Haar level of
a picture with PyWavelets, printed as a table of "%10.2f" numbers.

Usage: /usr/bin/python3 bench/student.py PICTURE > table.txt

The four bands are placed as Vantorel's plane holds them: the means top
left, the left-minus-right differences top right, the upper-minus-lower
differences bottom left, the diagonal ones bottom right. The numbers are
PyWavelets' orthonormal Haar, with Vantorel's signs but twice its values
(1/sqrt(2) per pass instead of 1/2), in double precision (dwt2 converts the
bytes itself), with a space between fields and LF line ends: this script is
the workload to compare with, not a second opinion on Vantorel's values.
"""

import sys

import numpy as np
import pywt
from PIL import Image

picture = np.asarray(Image.open(sys.argv[1]).convert("L"))
means, (upper_lower, left_right, diagonal) = pywt.dwt2(picture, "haar")
np.savetxt(sys.stdout, np.block([[means, left_right], [upper_lower, diagonal]]), fmt="%10.2f")
