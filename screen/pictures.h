// Screen picture files FS0.PIX .. FS9.PIX.
#pragma once

void savepix();
void showpix();
