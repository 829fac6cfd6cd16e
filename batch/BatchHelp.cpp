/*
 * Holds the whole --help text as one constant string with static lifetime, so printing it needs no
 * building, allocation or freeing. The text has no logic of its own: it restates limits, defaults
 * and refusals that the parser and the run decide elsewhere, and the compiler does not notice when
 * the two drift apart. The include is needed for linking: a const pointer at namespace scope is
 * private to its source file unless an extern declaration comes first, and the header gives that
 * declaration. Without it, users of BatchHelp would compile but fail to link.
 */
#include "BatchHelp.h"

// The HELP delimiter is needed because the text contains a parenthesis followed by a quote, as in
// "Open image(O)", which would end a plain raw string there. Line breaks and indentation print as
// typed, and a backslash would not escape anything. Print it as data, not as a printf format: it
// contains "%6d" and "%10.2f". Keep it in step with the run: the PNG limit of 1000000 is
// PngMaxSide, the default step 1 is step_, the fallback of 3 levels is in RatesCsv, and the
// operations said to write 1.txt are those for which Operation::Lists() is true.
const char* const BatchHelp = R"HELP(Usage: vantorel-batch [--hex] [--outlines] [--out DIR] [--stdout]
                      [--ref REFERENCE] [--shift DX,DY[:wrap|:edge]]
                      [--step S] [--transforms LIST] [--levels N] [--sigma S]
                      PICTURE [OP...]

Runs the Vantorel workbench without its windows. PICTURE is opened as
"Open image(O)" opens it, then each OP runs in the order given, exactly as the
button of that name changes the planes and the region, and the listing file
"1.txt" is written as the main program writes it after the same clicks.

PICTURE      a BMP file: its name must end in .bmp (any case); at most
             4096 x 4096 pixels. Each pixel's gray level is its colour value
             divided by 65793, so gray pictures give their own levels.

Operations:
  haar       "HAAR": one forward Haar level over the current region (means and
             half-differences), then the region is halved.
  unhaar     "-HAAR": doubles the region and undoes one level. Refused when
             the doubled region would not fit (no level left to undo).
  reset      "reset": reads both planes again from the picture; the region
             stays as it is.
  reconstruct
             "Undo all levels": undoes every level in the plane on the block
             it transformed, deepest first (the picture error= measures), and
             lists it as unhaar does; the region becomes the picture's size.
             On even sizes the same as one unhaar per level; on odd sizes the
             rows and columns the levels zeroed stay 0 and the rest is the
             picture, where unhaar's doubling would shift it. Refused while
             the plane holds no level.
  show=FILE  "show": writes the byte plane as the picture FILE, gray level v
             as red = green = blue = v, opaque. PNG or BMP, chosen by FILE's
             extension (.png or .bmp). FILE is relative to the current folder
             and may not be PICTURE itself. A PNG is at most 1000000 pixels
             wide and high; a taller or wider picture is refused as PNG and
             can be written as BMP.
  bands=FILE the result viewer's "Bands for the eye": each detail band of
             the working plane around mid-gray by its own largest magnitude
             (0 is gray 128, the largest value 255, its negative 1), the
             means stretched from black (lowest) to white (highest), the
             bands' names (LL2, HL1, LH1, HH1...) in yellow and the region's
             last row and column in cyan. FILE as for show=.

The wavelet lab. A threshold or a drop changes the detail coefficients alone
(the bands HL, LH and HH of the levels in the plane; the means, the region
and the levels stay as they are) and is listed in 1.txt as haar is. Each is
refused while the plane holds no level, and T, P and S are read before
PICTURE is opened, so a mistyped number writes nothing.
Two scales: the listed values are what 1.txt shows; the orthonormal values
are PyWavelets' wavedec2(x, "haar"): a detail of level j is its listed
value times 2^j (the means of n levels times 2^n).
  threshold=T  hard threshold on listed values: every detail of magnitude
             below T becomes 0. T is a decimal number such as 12 or 2.5,
             not negative.
  soft=T     soft threshold on listed values: every detail moves toward 0
             by T; one within T of 0 becomes 0.
  threshold-orthonormal=T
             hard threshold on orthonormal values: a detail of level j
             becomes 0 when 2^j times its magnitude is below T.
  soft-orthonormal=T
             soft threshold on orthonormal values: a detail of level j moves
             toward 0 by T / 2^j in listed values.
  keep=P     the best N-term keep: keeps the P per cent of the details
             largest in orthonormal magnitude (P from 0 to 100, such as 5
             or 0.5: K = ceil(P * N / 100) of the N details) and sets the
             others to 0; details as large as the smallest one kept are
             kept too. (keep= used to rank the listed values; that rule is
             keep-listed= now.)
  keep-listed=P
             the same ranking by listed magnitude, which keeps fewer of the
             coarse details than keep=.
  universal=hard|soft
             the universal threshold (VisuShrink) on orthonormal values,
             T = sigma * sqrt(2 ln N) for N pixels, hard or soft.
  bayes=hard|soft
             BayesShrink on orthonormal values: each detail band b its own
             T_b = sigma^2 / sqrt(max(mean of its squared orthonormal values
             - sigma^2, 0)); a band where that is 0 becomes 0 whole.
             sigma, for both: --sigma S, else the estimate from the level-1
             HH band, median(|HH1| * 2) / 0.6744897501960817 over its cells
             that are not 0 (as scikit-image estimates it); refused when the
             plane has no such cell.
  drop=BANDS sets whole detail bands to 0: names separated by commas, each a
             band (HH1, HL2), one kind at every level (HH), or every band of
             a level (1): drop=HH1,HL2, drop=HH, drop=1.
The lab's files are written from the plane as it stands when the operation
is reached, and leave it as it is. FILE is relative to the current folder and
may not be PICTURE, REFERENCE or the 1.txt of this run; each file replaces FILE
in one step. A device, a named pipe or a socket is written as it is
(curve=/dev/stdout); a folder or a block device is refused.
  stats=FILE each band's statistics: band,top,left,rows,columns,min,max,mean,
             zeros,energy,energy_percent, one row per band: LL<n>, then each
             level from the deepest to level 1 as HL, LH, HH (before any
             level, one row, "picture"), then on odd sizes "zeroed by level
             k": the row and the column each level zeroed, with the energy
             they held before it ("zeroed by an undone level" once that
             level is undone; a deeper level's in one row of 0 rows and 0
             columns). A band's energy is its sum of squares
             times 4 to the power of its level, so that the rows' energies
             add up to the picture's; energy_percent is its share of them.
  error=FILE the error of the picture that undoing every level in the plane
             gives (no unhaar needed: it is undone on a copy), against the
             reference: mse,psnr_db,max_abs_error, one row. PSNR is
             10 * log10(255^2 / mse) dB, "inf" when there is no error;
             then mse_8bit,psnr_8bit_db, the same for recon='s 8-bit picture.
  curve=FILE quality against the details kept: keep=P (the best N-term
             keep) on a copy of the plane for P = 100, 50, 20, 10, 5, 2, 1,
             0.5, 0.2 and 0.1, each compared with the reference as error=
             compares (threshold: orthonormal):
             keep_percent,threshold,kept,zeros_percent,energy_percent,mse,
             psnr_db, one row each (zeros_percent: the picture's cells that
             are 0). Refused while the plane holds no level.
  histogram=BAND:FILE
             the values of one band in equal bins: low,high,count, one row
             per bin from the smallest value to the largest; a bin holds the
             values from its low up to its high, the last one its high too.
             ceil(2 * cbrt(n)) bins for n values, at most 256; a band of one
             value (all 0) is one bin. BAND as stats= names it (LL2, HL1,
             ..., any case; "picture" before any level).
  noise=FILE the thresholds from the noise: band,sigma,universal,bayes, one
             row per detail band in stats='s order: the sigma used, the
             universal T and the band's BayesShrink T ("inf" for a band
             zeroed whole), all on the orthonormal scale.
  sweep=FILE the threshold sweep:
             threshold,hard_mse,hard_psnr_db,soft_mse,soft_psnr_db,
             one row for each T of 0, s, 2s, ... up to the first at or above
             4 sigma, s the largest number of three significant binary
             digits (4, 1.75, 0.375...) not above 4 sigma / 20, so at least
             20 steps (orthonormal, the same T for every detail band), each the
             error of that threshold on a copy of the plane, undone and
             compared with the reference as error= compares.
  recon=FILE the picture a codec would give: the picture that undoing every
             level gives, each value rounded to the nearest integer (halves
             upward) and clipped to 0..255. PNG or BMP as for show=. (The
             byte plane of show= keeps the low eight bits: 270.6 shows as 14.)
  diff=FILE  the difference picture: the picture that undoing every level
             gives, minus the reference, around mid-gray by its largest
             magnitude (no difference is gray 128, the largest 255, its
             negative 1; all 128 when the two are equal). PNG or BMP as for
             show=.
Why a number is what it is (ROW and COLUMN from 0, as the status line counts;
a cell outside the picture is refused and nothing is written):
  explain=ROW,COLUMN[:FILE]
             the cell's band and level, the source pixels it depends on, each
             level's row pass and column pass from those pixels, the cuts
             that reached it and what each costs the error, the coefficients
             an inverse put together to rebuild it, its value on the
             orthonormal scale with PyWavelets' name for it, its stored byte;
             replayed from the pixels as the kernels compute and checked
             against the plane. To standard output, or FILE (needed with
             --stdout).
  explain-json=ROW,COLUMN:FILE
             the same as JSON: row, column, band, level, value, orthonormal,
             byte, pywt, source {top, left, rows, columns, pixels}, steps
             [{level, block, input, rows_pass, columns_pass}], cuts, inverses,
             recomputed, agrees (vantorel-batch(1) names every field).

How many bits. A uniform dead-zone quantizer of step D works on the
orthonormal values (a detail of level j is its listed value times 2^j, the
means LL<n> times 2^n, a cell that still holds the picture as it is): the
symbol q = sign(c) floor(|c| / D), back 0 for q = 0, otherwise
sign(q) (|q| + 1/2) D. A band's rate is the zeroth-order entropy of its
symbols, -Σ p log2 p bits a symbol: what an ideal entropy coder with a
model per band reaches on symbols coded one at a time, not a file's size.
  quantize=D the lab's "Quantize": every band's values become their
             dequantized ones (in listed terms) and are listed in 1.txt as
             haar is. D is a positive decimal such as 16 or 2.5, read before
             PICTURE is opened. It also becomes rate='s step.
  rate=FILE  the rate of the plane as it stands at the step of the last
             quantize= (or --step): band,count,step,entropy_bits,bits, one
             row per band in stats='s order, then "total" (entropy_bits: the
             bits per pixel) and "picture" (the gray levels' own entropy and
             bits; the raw picture takes 8 bits a pixel).
  rd=FILE    rate against distortion of the plane: quantize= on a copy at
             the steps D = 2^(k/2) = 1, 1.41, 2, 2.83, ..., at least 12 and
             on until below 0.1 bit per pixel, each undone as unhaar would
             and compared with the reference: transform,step,bpp,mse,psnr_db
             (transform "haar"; mse of the reconstruction as computed).
  compare=FILE
             the same experiment on the opened picture with four transforms,
             each on a copy, none touching the plane: haar (the workbench's
             levels on the orthonormal scale), cdf53 (JPEG 2000's reversible
             5/3: step 1 codes its integers as they are and is lossless),
             cdf97 (JPEG 2000's 9/7) and dct8 (JPEG's 8 x 8 DCT, each of its
             64 frequencies a band). The wavelets of JPEG 2000 quantize each
             band with D divided by the norm of the band's synthesis
             function. Same columns as rd=, every transform's rows in turn.
  The CSV files have a header line and fields separated by commas, each line
  ending in LF. Counts and positions are integers; other numbers are the
  shortest decimals that read back exactly (an exponent where that is
  shorter, as 1e-07), with a point in every locale, "inf" for infinity.

Options:
  --hex      hexadecimal listings (the "16進制" choice); decimal otherwise.
  --outlines show=, bands= and diff= draw the band outlines too: a red
             line where each level split its region, and the bands' names.
  --out DIR  write 1.txt into the folder DIR (which must exist) instead of
             the picture's folder.
  --stdout   write no 1.txt at all; print only the last listing to standard
             output.
  --ref REFERENCE
             the picture that error=, curve= and diff= compare with, read before
             PICTURE: a BMP of PICTURE's size (a clean picture beside a noisy
             one). By default PICTURE itself.
  --shift DX,DY[:wrap|:edge]
             opens PICTURE moved DX pixels right and DY down (negative: left
             and up) as a new picture, with wrap-around (:wrap, the default)
             or the edge repeated (:edge); the reference of error=, curve=
             and diff= stays the unshifted picture. A move as large as the
             picture is refused.
             one). By default PICTURE itself. rate=, rd=, compare= and sweep=
             measure their errors against it too.
  --step S   the step of rate= until a quantize= sets one (default 1).
  --transforms LIST
             what compare= compares: names from haar, cdf53, cdf97, dct8
             separated by commas (default all four).
  --levels N the wavelets' levels for compare= (default: the plane's, or 3
             before any level); more than the picture's size allows is
             refused naming the limit.
             S, LIST and N are read before PICTURE is opened.
  --sigma S  the noise's standard deviation in gray levels (a positive
             decimal number) for universal=, bayes=, noise= and sweep=,
             instead of the estimate from HH1.
  -h, --help print this help and exit.
  --version  print the program's version and exit.
  --         what follows is PICTURE and operations, even if it starts with -.

1.txt is written after the open and after each haar, unhaar, reset,
reconstruct, threshold=, soft=, threshold-orthonormal=, soft-orthonormal=,
keep=, keep-listed=, universal=, bayes=, drop= and quantize=; each listing
replaces the file in one step. One line per picture row, ending in CR LF,
fixed-width fields without separators:
  after the open and reset: the gray levels, "%6d" (with --hex "%6X");
  after the other operations: the working values, "%10.2f" (with --hex
  "%10.2X" of the integer part, truncated toward zero; a negative one shows
  as its 32-bit two's complement, -5 as FFFFFFFB).

Exit status: 0 when everything was done; 1 when the picture or the reference
cannot be read or is refused (extension, kind, size), an operation is refused,
or a file cannot be written; 2 for a wrong command line. An error is one line
on standard error naming the file and the reason; the run stops there. A
folder that does not take 1.txt (read-only, full) is named in it, with --out
DIR and --stdout as the ways to have the listing all the same. Files written
before it stay complete, and no file is ever left half-written, not even when
the run is interrupted; a run killed outright (SIGKILL) can leave a hidden
.FILE.vantorel-PID-XXXXXXXX beside FILE, which the next write into that folder
removes once process PID has ended. With --stdout, a reader that goes away before the
listing is written (a closed pipe) ends the run with status 1 and no message.

Examples:
  vantorel-batch --hex scene.bmp haar haar bands=bands.png unhaar
opens scene.bmp, applies two levels, writes their bands for the eye as
bands.png, undoes one level; 1.txt next to scene.bmp then holds the last
listing, in hexadecimal.
  vantorel-batch scene.bmp haar haar haar keep=5 stats=stats.csv unhaar unhaar
      unhaar error=error.csv
a lab report: keeps the largest 5% of the details of three levels, writes
the bands' statistics after it, undoes the levels and writes how far the
picture they give is from scene.bmp.
  vantorel-batch --ref scene.bmp scene-noisy.bmp haar haar soft=20
      error=denoised.csv
removes noise from scene-noisy.bmp by a soft threshold over two levels, and
measures the picture that gives against the clean scene.bmp.
  vantorel-batch --ref scene.bmp scene-noisy.bmp haar haar haar noise=n.csv
      sweep=sweep.csv bayes=soft error=bayes.csv reconstruct recon=clean.png
the course's de-noising: sigma estimated from HH1, the thresholds and the
sweep written, BayesShrink applied, its error measured, the levels undone
and the 8-bit picture saved.
  vantorel-batch scene.bmp haar haar keep=2 diff=lost.png histogram=HL1:hl1.csv
shows where keeping 2% of the details changes the picture, and how the
values of HL1 are spread after it.
  vantorel-batch scene.bmp haar haar explain=1,3 explain-json=0,0:ll2.json
prints why cell (1, 3) holds its number after two levels, and writes the
derivation of the mean LL2 as JSON.
  vantorel-batch scene.bmp haar haar haar quantize=16 rate=rate.csv
      error=error.csv compare=compare.csv
the bits per pixel of three levels quantized at step 16, the error they
leave, and the four transforms' curves on the same picture.
)HELP";
