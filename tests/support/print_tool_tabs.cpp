// Prints the name of every tab of the tool table, one per line, for the tests that read the real
// window through AT-SPI.
#include <iostream>

#include "ferolin/operations/tools.h"

int main() {
    for (const auto& tool : ferolin::tools()) std::cout << ferolin::tab_name(tool) << "\n";
}
