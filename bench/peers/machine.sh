# Sourced by the bench/peers scripts: the lines that head their machine_*.txt.
machine_header() {
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(getconf _NPROCESSORS_ONLN) cores"
  echo "load before: $(uptime | sed 's/.*load average: //')"
}
