// The mode state a successful mode set leaves for page flipping; zero at start.
#include "modes/modes.h"

namespace lowscan {

int32_t ScreenStartAddress = 0;
int32_t BytePerPixel = 0;
int32_t BytePerLine = 0;
int32_t VSyncStartLine = 0;
int32_t xoffset = 0;
int32_t yoffset = 0;

}  // namespace lowscan
