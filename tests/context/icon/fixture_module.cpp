// A module that only carries the resources of its script.
extern "C" __declspec(dllexport) int quibrel_icon_fixture() { return 0; }
