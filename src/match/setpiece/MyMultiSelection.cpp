#include "match/setpiece/MyMultiSelection.h"

// The holder has no behaviour of its own; the computer shooter fills it.
