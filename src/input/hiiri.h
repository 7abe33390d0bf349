// The mouse as a paddle column.
#pragma once

int alustahiiri();
int luehiiri();
