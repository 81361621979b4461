// The base-image module's start and end live with the base images themselves.
#pragma once
#include "RiZovuVuruz.h"
