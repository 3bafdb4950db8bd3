#include "app/process_entry.hpp"

int main(int argc, char** argv) {
    zembrook::run_early_modes(argc, argv);
}
