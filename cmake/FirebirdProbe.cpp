// Run by CMake at configure time, linked with the Firebird client library: prints the client's
// series, the engine provider that the client's own configuration names and the plugin file it
// loads for it.
//   client=4.0
//   engine=Engine13
//   engine_library=/usr/lib/x86_64-linux-gnu/firebird/4.0/plugins/libEngine13.so
#include <firebird/Interface.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

int main()
{
    Firebird::IMaster *master = Firebird::fb_get_master_interface();
    const unsigned client = master->getUtilInterface()->getClientVersion();
    std::printf("client=%u.%u\n", client >> 8, client & 0xFF);
    Firebird::IConfigManager *manager = master->getConfigManager();
    Firebird::IFirebirdConf *config = manager->getFirebirdConf();
    const std::string providers = config->asString(config->getKey("Providers"));
    config->release();
    const std::string plugins = manager->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);

    // "Remote, Engine13, Loopback": the engine is the provider whose plugin lies in the directory;
    // the network providers are built into the client.
    std::string::size_type start = 0;
    while (start < providers.size()) {
        std::string::size_type end = providers.find(',', start);
        if (end == std::string::npos)
            end = providers.size();
        std::string name = providers.substr(start, end - start);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        const std::string library = plugins + "/lib" + name + ".so";
        struct stat info;
        if (!name.empty() && ::stat(library.c_str(), &info) == 0) {
            std::printf("engine=%s\nengine_library=%s\n", name.c_str(), library.c_str());
            return 0;
        }
        start = end + 1;
    }
    std::printf("providers=%s\nplugins=%s\n", providers.c_str(), plugins.c_str());
    return 1;
}
