// Placeholder until the mouse paddle lands.
#include "platform/hiiri.h"
int alustahiiri() { return 0; }
int luehiiri() { return 65; }
