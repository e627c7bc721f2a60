// Every allocation the program makes through operator new, counted.
#pragma once

namespace allocation_count {

unsigned so_far();

}  // namespace allocation_count
