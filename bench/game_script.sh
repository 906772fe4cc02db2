# Game-script steps of the fast-forward benchmarks (sourced by game_year.sh and game_memory.sh).

# The start: the opening newspaper closed, speed 80, fast forward, the multiplier raised to x5.
fast_forward_start() {
  echo '{"do":"key","name":"enter"}'
  echo '{"do":"expect","screen":"map"}'
  echo '{"do":"speed","value":80}'
  for _ in 1 2 3 4 5 6; do echo '{"do":"press","code":156}'; done
}

# Blocks of 60 frames, each followed by Enter (a newspaper or message that opened meanwhile is
# answered), enough for `years` game years at fast forward x5 (about 362 ticks a frame, a year
# 2,733,120 ticks) and a little more.
fast_forward_years() {
  local years=$1 blocks
  blocks=$(((years * 2733120 + 362 * 60 - 1) / (362 * 60) + 2))
  for _ in $(seq "$blocks"); do
    echo '{"do":"frames","n":60}'
    echo '{"do":"key","name":"enter"}'
  done
}
