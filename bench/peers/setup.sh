#!/bin/sh
# Installs the benchmark's peers from Debian: dlib (C++ headers and library),
# R with glmnet, numpy/scipy for the system python, gnuplot for the charts.
# Idempotent: packages already present are left alone.
set -e
packages="libdlib-dev pkg-config r-base-core r-cran-glmnet r-cran-matrix python3-numpy python3-scipy"
# Any gnuplot with a png terminal will do; the X-less one only when there is none.
command -v gnuplot >/dev/null 2>&1 || packages="$packages gnuplot-nox"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
pkg-config --exists dlib-1 && echo "dlib $(pkg-config --modversion dlib-1)"
Rscript -e 'cat("glmnet", as.character(packageVersion("glmnet")), "\n")'
/usr/bin/python3 -c 'import numpy, scipy; print("numpy", numpy.__version__, "scipy", scipy.__version__)'
