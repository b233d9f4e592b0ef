// A shared library without plugin metadata.
extern "C" __attribute__((visibility("default"))) int sorevanNotAPlugin()
{
    return 42;
}
