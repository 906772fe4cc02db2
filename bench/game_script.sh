# Game-script steps of the fast-forward benchmarks (sourced by game_year.sh and game_memory.sh).

# The fast-forward button pressed six times: it starts fast forward and raises the multiplier to
# x5 (presses change nothing while it runs at x5 already).
fast_forward_top() {
  for _ in 1 2 3 4 5 6; do echo '{"do":"press","code":156}'; done
}

# The start: the opening newspaper closed, speed 80, fast forward at x5.
fast_forward_start() {
  echo '{"do":"key","name":"enter"}'
  echo '{"do":"expect","screen":"map"}'
  echo '{"do":"speed","value":80}'
  fast_forward_top
}

# The number of blocks of FRAMES frames of game time that `years` game years take at x5 (about
# 362 ticks a frame, a year 2,733,120 ticks), and two more.
fast_forward_blocks() {
  local years=$1 frames=$2
  echo $(((years * 2733120 + 362 * frames - 1) / (362 * frames) + 2))
}

# Blocks of 60 frames, each followed by Enter (a newspaper or message that opened meanwhile is
# answered), enough for `years` game years at fast forward x5 and a little more.
fast_forward_years() {
  for _ in $(seq "$(fast_forward_blocks "$1" 60)"); do
    echo '{"do":"frames","n":60}'
    echo '{"do":"key","name":"enter"}'
  done
}

# One try at the stock exchange (the bottom bar's BÖRSE, code 141): the form offers the week's
# free volume of the player's own company (the first row, chosen at the first opening) in buy
# mode, and its OK box (533, 259 on the 640x480 canvas) buys it. Outside office hours, at the
# weekend or with nothing offered, a message opens instead, which takes no click so soon: Escape
# closes it. Escape closes the window; on the bare map it ends fast forward, which the
# fast-forward button's presses start again and raise back to x5 (they change nothing while fast
# forward runs at x5).
stock_buy_try() {
  echo '{"do":"press","code":141}'
  echo '{"do":"click","x":533,"y":259}'
  echo '{"do":"key","name":"escape"}'
  fast_forward_top
}

# As fast_forward_years, but the company holds its own against a takeover: outside investors
# buy into the shares offered each week and take the company over once they hold more than half
# of them (the fixture game is lost so in its third year). Each block of 60 frames is cut into
# eight runs of 7 or 8 frames (about 8 game hours at x5), each followed by a try to buy the
# week's offer; the tries fall at other hours each day, so nearly every week gets one within
# office hours. With its tries a block takes about 128 frames of game time (a window or message
# holds it still).
fast_forward_years_holding() {
  for _ in $(seq "$(fast_forward_blocks "$1" 128)"); do
    for n in 8 7 8 7 8 7 8 7; do
      echo "{\"do\":\"frames\",\"n\":$n}"
      stock_buy_try
    done
    echo '{"do":"key","name":"enter"}'
  done
}
