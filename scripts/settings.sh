# DEFAULT.TXT as a station keeps it, with the FFT size and arrayfac given,
# for the scripts that drive the program with settings of their own:
#   . scripts/settings.sh; hellwave_settings N ARRAYFAC >DEFAULT.TXT
hellwave_settings() {
  printf '1\r\n1\r\n1\r\n0\r\n%s\r\n2.800000\r\n6.000000\r\n0.000100\r\n0.000000\r\n1\r\nK1ABC\r\n%s\r\n0\r\n' "$1" "$2"
}
