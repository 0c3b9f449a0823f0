#include "receive/scope.h"

int mgain;

void grapho() {}
