#pragma once
// The engine's extension interface as this library and our test host use it,
// declared from the engine's published interface documentation: the entry
// signature, the initialization record, the class, method, property and
// signal descriptions, and the interface functions fetched by name. Only
// what the extension calls is declared. The sizes the engine's own layout
// fixes are checked below, so a slip in a declaration fails the build.

#include <cstddef>
#include <cstdint>

namespace zembrook::webview::gdx {

using Boolean = std::uint8_t;
using Int = std::int64_t;
using ObjectId = std::uint64_t;

// Opaque engine values, always handled through pointers.
using VariantPtr = void*;
using ConstVariantPtr = const void*;
using TypePtr = void*;
using ConstTypePtr = const void*;
using StringPtr = void*;
using ConstStringPtr = const void*;
using StringNamePtr = void*;
using ConstStringNamePtr = const void*;
using ObjectPtr = void*;
using ConstObjectPtr = const void*;
using ConstRefPtr = const void*;
using InstancePtr = void*;
using LibraryPtr = void*;

// Variant type numbers.
enum VariantType : std::uint32_t {
    kNil = 0,
    kBool = 1,
    kInt = 2,
    kFloat = 3,
    kString = 4,
    kVector2 = 5,
    kRect2 = 7,
    kColor = 20,
    kStringName = 21,
    kObject = 24,
    kCallable = 25,
    kDictionary = 27,
    kArray = 28,
    kPackedByteArray = 29,
    kPackedStringArray = 34,
    kVariantTypeCount = 39,
};

// Sizes of the values behind the pointers (64-bit, single-precision reals).
inline constexpr std::size_t kVariantSize = 24;
inline constexpr std::size_t kStringSize = 8;
inline constexpr std::size_t kStringNameSize = 8;
inline constexpr std::size_t kDictionarySize = 8;
inline constexpr std::size_t kArraySize = 8;
inline constexpr std::size_t kPackedStringArraySize = 16;

enum InitLevel : std::uint32_t { kLevelCore = 0, kLevelServers = 1, kLevelScene = 2, kLevelEditor = 3, kLevelCount = 4 };

enum CallErrorType : std::uint32_t {
    kCallOk = 0,
    kCallInvalidMethod = 1,
    kCallInvalidArgument = 2,
    kCallTooManyArguments = 3,
    kCallTooFewArguments = 4,
    kCallInstanceIsNull = 5,
    kCallMethodNotConst = 6,
};

struct CallError {
    std::uint32_t error;
    std::int32_t argument;
    std::int32_t expected;
};

struct GodotVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    const char* string;
};

using InitializeFn = void (*)(void* userdata, InitLevel level);
using DeinitializeFn = void (*)(void* userdata, InitLevel level);

struct Initialization {
    InitLevel minimum_level;
    void* userdata;
    InitializeFn initialize;
    DeinitializeFn deinitialize;
};

using InterfaceFunction = void (*)();
using GetProcAddressFn = InterfaceFunction (*)(const char* name);
using EntryFn = Boolean (*)(GetProcAddressFn get_proc_address, LibraryPtr library, Initialization* initialization);

// Property and argument descriptions.
enum PropertyUsage : std::uint32_t { kUsageStorage = 2, kUsageEditor = 4, kUsageDefault = 6 };
enum PropertyHint : std::uint32_t { kHintNone = 0, kHintTypeString = 23 };

struct PropertyInfo {
    VariantType type;
    StringNamePtr name;
    StringNamePtr class_name;
    std::uint32_t hint;
    StringPtr hint_string;
    std::uint32_t usage;
};

enum MethodFlags : std::uint32_t { kMethodNormal = 1, kMethodEditor = 2, kMethodConst = 4, kMethodVirtual = 8, kMethodVararg = 16, kMethodStatic = 32 };
enum ArgumentMetadata : std::uint32_t { kMetadataNone = 0, kMetadataRealDouble = 10 };

using MethodCallFn = void (*)(void* method_userdata, InstancePtr instance, const ConstVariantPtr* args, Int count,
                              VariantPtr result, CallError* error);
using MethodPtrCallFn = void (*)(void* method_userdata, InstancePtr instance, const ConstTypePtr* args, TypePtr result);

struct MethodInfo {
    StringNamePtr name;
    void* method_userdata;
    MethodCallFn call;
    MethodPtrCallFn ptrcall;
    std::uint32_t flags;
    Boolean has_return_value;
    PropertyInfo* return_value_info;
    ArgumentMetadata return_value_metadata;
    std::uint32_t argument_count;
    PropertyInfo* arguments_info;
    ArgumentMetadata* arguments_metadata;
    std::uint32_t default_argument_count;
    VariantPtr* default_arguments;
};

// Class callbacks.
using VirtualCallFn = void (*)(InstancePtr instance, const ConstTypePtr* args, TypePtr result);
using CreateInstanceFn = ObjectPtr (*)(void* class_userdata, Boolean notify_postinitialize);
using FreeInstanceFn = void (*)(void* class_userdata, InstancePtr instance);
using NotificationFn = void (*)(InstancePtr instance, std::int32_t what, Boolean reversed);
using GetVirtualFn = VirtualCallFn (*)(void* class_userdata, ConstStringNamePtr name, std::uint32_t hash);

// The class description of the engine's 4.4 interface (version 4: the
// virtual lookup receives the method's hash). Unused callbacks are null.
struct ClassCreationInfo4 {
    Boolean is_virtual;
    Boolean is_abstract;
    Boolean is_exposed;
    Boolean is_runtime;
    ConstStringPtr icon_path;
    void* set_func;
    void* get_func;
    void* get_property_list_func;
    void* free_property_list_func;
    void* property_can_revert_func;
    void* property_get_revert_func;
    void* validate_property_func;
    NotificationFn notification_func;
    void* to_string_func;
    void* reference_func;
    void* unreference_func;
    CreateInstanceFn create_instance_func;
    FreeInstanceFn free_instance_func;
    void* recreate_instance_func;
    GetVirtualFn get_virtual_func;
    void* get_virtual_call_data_func;
    void* call_virtual_with_data_func;
    void* class_userdata;
};

// Interface functions, fetched by these names.
using GetGodotVersionFn = void (*)(GodotVersion* version);
using PrintFn = void (*)(const char* description, const char* function, const char* file, std::int32_t line,
                         Boolean editor_notify);
using RegisterClass4Fn = void (*)(LibraryPtr library, ConstStringNamePtr class_name, ConstStringNamePtr parent,
                                  const ClassCreationInfo4* info);
using RegisterMethodFn = void (*)(LibraryPtr library, ConstStringNamePtr class_name, const MethodInfo* info);
using RegisterPropertyFn = void (*)(LibraryPtr library, ConstStringNamePtr class_name, const PropertyInfo* info,
                                    ConstStringNamePtr setter, ConstStringNamePtr getter);
using RegisterSignalFn = void (*)(LibraryPtr library, ConstStringNamePtr class_name, ConstStringNamePtr signal,
                                  const PropertyInfo* arguments, Int argument_count);
using UnregisterClassFn = void (*)(LibraryPtr library, ConstStringNamePtr class_name);
using ConstructObject2Fn = ObjectPtr (*)(ConstStringNamePtr class_name);
using ObjectSetInstanceFn = void (*)(ObjectPtr object, ConstStringNamePtr class_name, InstancePtr instance);
using ObjectGetInstanceIdFn = ObjectId (*)(ConstObjectPtr object);
using ObjectFromIdFn = ObjectPtr (*)(ObjectId id);
using RefGetObjectFn = ObjectPtr (*)(ConstRefPtr ref);
using GlobalGetSingletonFn = ObjectPtr (*)(ConstStringNamePtr name);
using VariantCallFn = void (*)(VariantPtr self, ConstStringNamePtr method, const ConstVariantPtr* args, Int count,
                               VariantPtr result, CallError* error);
using VariantCanConvertStrictFn = Boolean (*)(VariantType from, VariantType to);
using VariantNewCopyFn = void (*)(VariantPtr destination, ConstVariantPtr source);
using VariantDestroyFn = void (*)(VariantPtr self);
using VariantGetTypeFn = VariantType (*)(ConstVariantPtr self);
using VariantFromTypeFn = void (*)(VariantPtr destination, TypePtr value);
using TypeFromVariantFn = void (*)(TypePtr destination, VariantPtr variant);
using GetVariantFromTypeFn = VariantFromTypeFn (*)(VariantType type);
using GetTypeFromVariantFn = TypeFromVariantFn (*)(VariantType type);
using PtrConstructorFn = void (*)(TypePtr base, const ConstTypePtr* args);
using PtrDestructorFn = void (*)(TypePtr base);
using GetPtrConstructorFn = PtrConstructorFn (*)(VariantType type, std::int32_t constructor);
using GetPtrDestructorFn = PtrDestructorFn (*)(VariantType type);
using StringNewUtf8Fn = Int (*)(StringPtr destination, const char* text, Int length);
using StringToUtf8Fn = Int (*)(ConstStringPtr self, char* text, Int max_length);
using StringNameNewUtf8Fn = void (*)(StringNamePtr destination, const char* text, Int length);
using ArrayIndexFn = VariantPtr (*)(TypePtr self, Int index);
using PackedStringArrayIndexConstFn = ConstStringPtr (*)(ConstTypePtr self, Int index);

// Checked against the layout the engine documents for 64-bit builds.
static_assert(sizeof(GodotVersion) == 24);
static_assert(sizeof(Initialization) == 32);
static_assert(sizeof(CallError) == 12);
static_assert(sizeof(PropertyInfo) == 48);
static_assert(sizeof(MethodInfo) == 88);
static_assert(sizeof(ClassCreationInfo4) == 160);
static_assert(offsetof(ClassCreationInfo4, notification_func) == 72);
static_assert(offsetof(ClassCreationInfo4, create_instance_func) == 104);
static_assert(offsetof(ClassCreationInfo4, get_virtual_func) == 128);
static_assert(offsetof(MethodInfo, flags) == 32);
static_assert(offsetof(MethodInfo, argument_count) == 52);
static_assert(sizeof(Boolean) == 1 && sizeof(Int) == 8 && sizeof(void*) == 8);

}  // namespace zembrook::webview::gdx
