#include "CRaceSimulator.h"
