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

# One try at the stock exchange (the bottom bar's BÖRSE, code 141): the form offers the week's
# free volume of the player's own company (the first row, chosen at the first opening) in buy
# mode, and its OK box (533, 259 on the 640x480 canvas) buys it. Outside office hours, at the
# weekend or with nothing offered, a message opens instead, which the click closes. Escape closes
# the window; on the bare map it ends fast forward, which the fast-forward button's presses start
# again and raise back to x5 (they change nothing while fast forward runs at x5).
stock_buy_try() {
  echo '{"do":"press","code":141}'
  echo '{"do":"click","x":533,"y":259}'
  echo '{"do":"key","name":"escape"}'
  for _ in 1 2 3 4 5 6; do echo '{"do":"press","code":156}'; done
}

# As fast_forward_years, but the company holds its own against a takeover: outside investors
# buy into the shares offered each week and take the company over once they hold more than half
# of them (the fixture game is lost so in its third year). Each block of 60 frames is cut into
# eight runs of 7 or 8 frames (about 8 game hours at x5), each followed by a try to buy the
# week's offer; the tries fall at other hours each day, so nearly every week gets one within
# office hours. With its tries a block takes about 128 frames of game time (a window or message
# holds it still).
fast_forward_years_holding() {
  local years=$1 blocks
  blocks=$(((years * 2733120 + 362 * 128 - 1) / (362 * 128) + 2))
  for _ in $(seq "$blocks"); do
    for n in 8 7 8 7 8 7 8 7; do
      echo "{\"do\":\"frames\",\"n\":$n}"
      stock_buy_try
    done
    echo '{"do":"key","name":"enter"}'
  done
}
