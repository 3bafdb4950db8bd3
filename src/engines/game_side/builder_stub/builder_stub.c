// Stand-in for the in-game runtime extension's Linux library until that
// extension is built: an x86-64 shared object with the entry symbol the
// engine looks for, which registers nothing and reports failure, so an
// engine that loads it goes on without the runtime's classes.
int zembrook_builder_library_init(void* get_proc_address, void* library, void* initialization) {
    (void)get_proc_address;
    (void)library;
    (void)initialization;
    return 0;
}
