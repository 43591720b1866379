#include "app/app.h"

int main(int argc, char** argv) { return Mossbrick::App::Main(argc, argv); }
