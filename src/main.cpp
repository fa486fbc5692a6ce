#include "driver/driver.h"

int main(int argc, char** argv) { return sondrix::RunProgram(argc, argv); }
