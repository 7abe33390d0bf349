# Sourced by the measuring scripts: starts a private Xvfb on a free display
# (its number read back from the server), sets xvfb to its process and
# exports DISPLAY, with SDL on X11.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -u 3 display
export DISPLAY=:$display SDL_VIDEODRIVER=x11
