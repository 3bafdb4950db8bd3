extends MainLoop
# Zembrook's project settings applier. Run headless on a game as
#   godot --headless --path <game> --script <this file> -- <request.json>
# It is a main loop rather than a SceneTree, so the game's autoloads are
# never made and none of the game's code runs. It loads the game's settings
# as Godot does, changes what the request asks, and saves project.godot with
# Godot's own serializer: every change is checked first, and nothing is
# saved unless all of them are good. The answer goes to the request's
# "answer" path as JSON, always with the request's nonce.

const PREFIX := "zembrook_apply_project_settings: "
const NAME_FORBIDDEN := [" ", "=", "[", "]", "\"", "\n", "\t"]
const ACTION_FORBIDDEN := ["/", ":", "=", "\\", "\""]
const REFUSED_LITERALS := ["Object(", "Resource(", "ExtResource(", "SubResource(", "Callable(", "Signal("]
const MOUSE_BUTTONS := {
	"left": MOUSE_BUTTON_LEFT, "right": MOUSE_BUTTON_RIGHT, "middle": MOUSE_BUTTON_MIDDLE,
	"wheel up": MOUSE_BUTTON_WHEEL_UP, "wheel down": MOUSE_BUTTON_WHEEL_DOWN,
	"wheel left": MOUSE_BUTTON_WHEEL_LEFT, "wheel right": MOUSE_BUTTON_WHEEL_RIGHT,
	"back": MOUSE_BUTTON_XBUTTON1, "forward": MOUSE_BUTTON_XBUTTON2,
}

# A value that could not be converted, with the reason.
class Problem:
	var text := ""
	func _init(reason: String) -> void:
		text = reason


var _nonce := ""
var _answer_path := ""


func _initialize() -> void:
	var args := OS.get_cmdline_user_args()
	if args.is_empty():
		printerr(PREFIX + "no request file was named.")
		return
	var request_path: String = args[0]
	var request = JSON.parse_string(FileAccess.get_file_as_string(request_path))
	if not (request is Dictionary) or not (request.get("answer") is String) or request.get("answer") == "":
		printerr(PREFIX + "the request at %s is not a request." % request_path)
		return
	_answer_path = request["answer"]
	_nonce = str(request.get("nonce", "")) if request.get("nonce") != null else ""
	if request.get("settings") is Dictionary:
		_answer(_apply_settings(request["settings"]))
	elif request.get("inputAction") is Dictionary:
		_answer(_apply_input_action(request["inputAction"]))
	else:
		_answer(_failure("bad_request", "The request names neither settings nor an input action."))


func _process(_delta: float) -> bool:
	return true


func _answer(answer: Dictionary) -> void:
	answer["nonce"] = _nonce
	var file := FileAccess.open(_answer_path, FileAccess.WRITE)
	if file == null:
		printerr(PREFIX + "the answer could not be written (%s)." % error_string(FileAccess.get_open_error()))
		return
	file.store_string(JSON.stringify(answer))
	file.close()


func _failure(code: String, message: String) -> Dictionary:
	return {"ok": false, "code": code, "message": message}


# ---- settings --------------------------------------------------------------

func _apply_settings(settings: Dictionary) -> Dictionary:
	if settings.is_empty():
		return _failure("bad_request", "Pass settings: an object of setting names and values.")
	var problems: Array[String] = []
	var notes: Array[String] = []
	var planned := {}
	for raw_name in settings.keys():
		var name := str(raw_name).strip_edges()
		var value = settings[raw_name]
		if name.begins_with("input/"):
			problems.append("%s: change input actions with zembrook_set_input_action." % name)
			continue
		if not _is_setting_name(name):
			problems.append("%s is not a setting name. Names look like display/window/size/viewport_width." % name)
			continue
		if name.begins_with("autoload/"):
			var autoload = _plan_autoload(name, value)
			if autoload is String:
				problems.append(autoload)
			else:
				planned[name] = autoload[0]
			continue
		if value == null:
			if not ProjectSettings.has_setting(name):
				problems.append("%s: there is no such setting to reset." % name)
			else:
				planned[name] = null
			continue
		if name == "application/run/main_scene":
			var scene = _project_path(str(value), ["tscn", "scn"])
			if scene is String and scene.begins_with("res://"):
				planned[name] = scene
			else:
				problems.append("%s: %s" % [name, scene[0] if scene is Array else scene])
			continue
		var info := _property_info(name)
		if info.is_empty():
			notes.append("%s is not one of Godot's settings, so it was added as a setting of the game's own." % name)
			var loose = _convert_loose(value)
			if loose is Problem:
				problems.append("%s: %s" % [name, loose.text])
			else:
				planned[name] = loose
			continue
		var converted = _convert(value, info)
		if converted is Problem:
			problems.append("%s: %s" % [name, converted.text])
		else:
			planned[name] = converted
	if not problems.is_empty():
		return _failure("bad_value", "Nothing was changed.\n" + "\n".join(problems))

	var saved = _project_values()
	if saved == null:
		return _failure("project_unreadable", "Godot could not read project.godot, so it is as it was.")
	for name in planned.keys():
		var value = planned[name]
		if value == null:
			ProjectSettings.set_setting(name, null)
		else:
			ProjectSettings.set_setting(name, value)
	var kept := _keep_overrides_out(planned, saved)
	if kept != "":
		return _failure("project_unreadable", kept)
	var error := ProjectSettings.save()
	if error != OK:
		return _failure("save_failed", "Godot could not save project.godot (%s), so it is as it was." % error_string(error))
	var now := {}
	for name in planned.keys():
		now[name] = _json_value(ProjectSettings.get_setting(name)) if ProjectSettings.has_setting(name) else null
	return {"ok": true, "settings": now, "changed": planned.keys(), "notes": notes}


func _is_setting_name(name: String) -> bool:
	if name.is_empty() or not name.contains("/") or name.begins_with("/") or name.ends_with("/"):
		return false
	for bad in NAME_FORBIDDEN:
		if name.contains(bad):
			return false
	return true


# [stored value] for a change, or the problem's text.
func _plan_autoload(name: String, value):
	var key := name.substr("autoload/".length())
	if value == null or str(value).strip_edges() == "":
		if not ProjectSettings.has_setting(name):
			return "%s: there is no such autoload." % key
		return [null]
	if not key.is_valid_identifier():
		return "%s: an autoload's name must be an identifier." % key
	if ClassDB.class_exists(key):
		return "%s: an autoload cannot take the name of one of Godot's classes." % key
	for global_class in ProjectSettings.get_global_class_list():
		if str(global_class.get("class", "")) == key:
			return "%s: the game already has a class_name %s." % [key, key]
	var target := str(value).strip_edges().trim_prefix("*")
	var path = _project_path(target, ["gd", "tscn", "scn"])
	if path is Array:
		return "%s: %s" % [key, path[0]]
	return ["*" + path]


# The res:// path of an existing project file with one of the extensions,
# or [problem].
func _project_path(raw: String, extensions: Array):
	var path := raw.replace("\\", "/").strip_edges()
	if path.begins_with("uid://"):
		var id := ResourceUID.text_to_id(path)
		if id == ResourceUID.INVALID_ID or not ResourceUID.has_id(id):
			return ["no file has the UID %s." % path]
		path = ResourceUID.get_id_path(id)
	if path.begins_with("user://"):
		return ["%s is in the player's data, not the game." % raw]
	if path.is_absolute_path() and not path.begins_with("res://"):
		return ["%s is outside the game." % raw]
	if not path.begins_with("res://"):
		path = "res://" + path
	for part in path.substr(6).split("/"):
		if part == "..":
			return ["%s leaves the game's folder." % raw]
	if path == "res://.godot" or path.begins_with("res://.godot/"):
		return ["%s is inside Godot's own .godot folder." % raw]
	if not extensions.has(path.get_extension().to_lower()):
		return ["%s is not a %s file." % [raw, ", ".join(extensions.map(func(e): return "." + e))]]
	if not FileAccess.file_exists(path):
		return ["%s does not exist." % raw]
	return path


func _property_info(name: String) -> Dictionary:
	for property in ProjectSettings.get_property_list():
		if property.get("name") == name:
			return property
	return {}


func _literal_refused(text: String) -> bool:
	for word in REFUSED_LITERALS:
		if text.contains(word):
			return true
	return false


# The value as Godot's registered type, or a Problem.
func _convert(value, info: Dictionary):
	var type: int = info.get("type", TYPE_NIL)
	var hint: int = info.get("hint", PROPERTY_HINT_NONE)
	var hint_string: String = info.get("hint_string", "")
	match type:
		TYPE_BOOL:
			if value is bool:
				return value
			var text := str(value).strip_edges().to_lower()
			if text in ["true", "1", "yes", "on"]:
				return true
			if text in ["false", "0", "no", "off"]:
				return false
			return Problem.new("%s is not true or false." % str(value))
		TYPE_INT:
			if value is int or (value is float and value == floor(value)):
				return int(value)
			var text := str(value).strip_edges()
			if text.is_valid_int():
				return text.to_int()
			if hint == PROPERTY_HINT_ENUM:
				var option = _enum_option(text, hint_string)
				if option != null:
					return option
			return Problem.new("%s is not a whole number." % str(value))
		TYPE_FLOAT:
			if value is int or value is float:
				return float(value)
			if str(value).strip_edges().is_valid_float():
				return str(value).strip_edges().to_float()
			return Problem.new("%s is not a number." % str(value))
		TYPE_STRING, TYPE_STRING_NAME:
			var text := str(value)
			if hint == PROPERTY_HINT_ENUM and not hint_string.is_empty():
				var options := Array(hint_string.split(",")).map(func(o): return o.split(":")[0])
				if not options.has(text):
					return Problem.new("%s is not one of %s." % [text, ", ".join(options)])
			return text if type == TYPE_STRING else StringName(text)
		TYPE_COLOR:
			return _to_color(value)
		TYPE_OBJECT, TYPE_CALLABLE, TYPE_SIGNAL, TYPE_RID:
			return Problem.new("objects, callables, signals and resource ids cannot be written.")
		_:
			return _to_variant(value, type)


func _enum_option(text: String, hint_string: String):
	var wanted := text.to_lower().replace(" ", "").replace("_", "")
	var index := 0
	for option in hint_string.split(","):
		var parts := option.split(":")
		var number := index if parts.size() < 2 else parts[1].to_int()
		if parts[0].to_lower().replace(" ", "").replace("_", "") == wanted:
			return number
		index = number + 1
	return null


func _to_color(value):
	if value is Array and (value.size() == 3 or value.size() == 4):
		var channels: Array[float] = []
		var wide := false
		for item in value:
			if not (item is int or item is float):
				return Problem.new("a colour's channels are numbers.")
			wide = wide or float(item) > 1.0
			channels.append(float(item))
		if wide:
			channels.assign(channels.map(func(c): return c / 255.0))
		return Color(channels[0], channels[1], channels[2], channels[3] if channels.size() == 4 else 1.0)
	var text := str(value).strip_edges()
	if text.begins_with("Color("):
		var parsed = str_to_var(text)
		return parsed if parsed is Color else Problem.new("%s is not a colour." % text)
	if Color.html_is_valid(text):
		return Color.html(text)
	var named := Color.from_string(text, Color(0, 0, 0, -1))
	if named.a >= 0.0:
		return named
	return Problem.new("%s is not a colour." % text)


func _to_variant(value, type: int):
	if typeof(value) == type:
		return value
	if value is String:
		if _literal_refused(value):
			return Problem.new("%s cannot be written." % value)
		var parsed = str_to_var(value)
		if parsed != null and typeof(parsed) == type:
			return parsed
		return Problem.new("%s is not a %s." % [value, type_string(type)])
	if value is Array:
		if type >= TYPE_PACKED_BYTE_ARRAY and type <= TYPE_PACKED_VECTOR4_ARRAY:
			return type_convert(value, type)
		var numbers := ", ".join(value.map(func(v): return str(v)))
		var parsed = str_to_var("%s(%s)" % [type_string(type), numbers])
		if parsed != null and typeof(parsed) == type:
			return parsed
		return Problem.new("%s is not a %s." % [JSON.stringify(value), type_string(type)])
	return Problem.new("%s is not a %s." % [JSON.stringify(value), type_string(type)])


# A setting Godot does not register: taken as it comes, text read loosely.
func _convert_loose(value):
	if value is String:
		if _literal_refused(value):
			return Problem.new("%s cannot be written." % value)
		var parsed = str_to_var(value)
		if parsed != null and not (parsed is Object):
			return parsed
	return value


# The values project.godot itself holds, by setting name; null when it
# cannot be read.
func _project_values():
	var config := ConfigFile.new()
	if config.load("res://project.godot") != OK:
		return null
	var values := {}
	for section in config.get_sections():
		for key in config.get_section_keys(section):
			values[section + "/" + key] = config.get_value(section, key)
	return values


# Godot saves what it loaded, so every override.cfg entry not being changed
# is put back to what project.godot says (or Godot's default).
func _keep_overrides_out(planned: Dictionary, saved: Dictionary) -> String:
	if not FileAccess.file_exists("res://override.cfg"):
		return ""
	var overrides := ConfigFile.new()
	if overrides.load("res://override.cfg") != OK:
		return "Godot could not read the game's override.cfg, so project.godot is as it was."
	for section in overrides.get_sections():
		for key in overrides.get_section_keys(section):
			var name: String = section + "/" + key
			if planned.has(name):
				continue
			if saved.has(name):
				ProjectSettings.set_setting(name, saved[name])
			elif ProjectSettings.has_setting(name):
				ProjectSettings.set_setting(name, ProjectSettings.property_get_revert(name))
	return ""


# ---- input actions ---------------------------------------------------------

func _apply_input_action(action: Dictionary) -> Dictionary:
	var name := str(action.get("name", "")).strip_edges() if action.get("name") != null else ""
	if name.is_empty():
		return _failure("bad_request", "Pass name, such as \"jump\".")
	for bad in ACTION_FORBIDDEN:
		if name.contains(bad):
			return _failure("bad_value", "An input action's name cannot contain %s. Nothing was changed." % " ".join(ACTION_FORBIDDEN))
	var key := "input/" + name
	var saved = _project_values()
	if saved == null:
		return _failure("project_unreadable", "Godot could not read project.godot, so it is as it was.")
	var existed := ProjectSettings.has_setting(key)
	if action.get("remove") == true:
		if not existed:
			return _failure("not_found", "There is no input action named %s. Nothing was changed." % name)
		ProjectSettings.set_setting(key, null)
		var kept_out := _keep_overrides_out({key: true}, saved)
		if kept_out != "":
			return _failure("project_unreadable", kept_out)
		var removed := ProjectSettings.save()
		if removed != OK:
			return _failure("save_failed", "Godot could not save project.godot (%s), so it is as it was." % error_string(removed))
		return {"ok": true, "removed": name, "changed": [key]}
	if not (action.get("events") is Array):
		return _failure("bad_request", "Pass events, such as [\"A\", \"Left\", \"Joypad Button 0\"], or remove: true.")
	var events: Array = []
	var problems: Array[String] = []
	for item in action["events"]:
		var event = _event_from_name(str(item))
		if event is String:
			problems.append(event)
		else:
			events.append(event)
	if not problems.is_empty():
		return _failure("bad_value", "Nothing was changed.\n" + "\n".join(problems))
	if events.is_empty():
		return _failure("bad_request", "Pass events, such as [\"A\", \"Left\", \"Joypad Button 0\"], or remove: true.")
	var deadzone := 0.2
	if action.has("deadzone") and action["deadzone"] != null:
		var given = action["deadzone"]
		if not (given is int or given is float) or float(given) < 0.0 or float(given) > 1.0:
			return _failure("bad_value", "deadzone is a number from 0 to 1. Nothing was changed.")
		deadzone = float(given)
	elif existed and ProjectSettings.get_setting(key) is Dictionary:
		deadzone = float(ProjectSettings.get_setting(key).get("deadzone", 0.2))
	ProjectSettings.set_setting(key, {"deadzone": deadzone, "events": events})
	var kept := _keep_overrides_out({key: true}, saved)
	if kept != "":
		return _failure("project_unreadable", kept)
	var error := ProjectSettings.save()
	if error != OK:
		return _failure("save_failed", "Godot could not save project.godot (%s), so it is as it was." % error_string(error))
	return {"ok": true, "action": name, "events": events.map(func(e): return _event_name(e)),
		"deadzone": deadzone, "replaced": existed, "changed": [key]}


# An InputEvent made for all devices, or the problem's text.
func _event_from_name(text: String):
	var name := text.strip_edges()
	var lower := name.to_lower()
	if lower.begins_with("mouse "):
		var button := lower.substr(6).strip_edges()
		if MOUSE_BUTTONS.has(button):
			var mouse := InputEventMouseButton.new()
			mouse.device = -1
			mouse.button_index = MOUSE_BUTTONS[button]
			return mouse
		return "Unknown mouse button '%s'. Use Mouse Left, Right, Middle, Wheel Up, Wheel Down, Back or Forward." % name
	if lower.begins_with("joypad button "):
		var number := lower.substr(14).split(" ")[0]
		if not number.is_valid_int():
			return "Unknown joypad button '%s'. Use Joypad Button 0 and up." % name
		var joy := InputEventJoypadButton.new()
		joy.device = -1
		joy.button_index = number.to_int()
		return joy
	if lower.begins_with("joypad axis "):
		var rest := lower.substr(12).strip_edges()
		if not (rest.ends_with("+") or rest.ends_with("-")) or not rest.left(-1).strip_edges().is_valid_int():
			return "Unknown joypad axis '%s'. Use Joypad Axis 0+ or Joypad Axis 1-." % name
		var axis := InputEventJoypadMotion.new()
		axis.device = -1
		axis.axis = rest.left(-1).strip_edges().to_int()
		axis.axis_value = 1.0 if rest.ends_with("+") else -1.0
		return axis
	var parts := Array(name.split("+"))
	if name.ends_with("+"):
		# A trailing "+" alone names the Plus key.
		parts = Array(name.left(-1).split("+")) if name.length() > 1 else []
		parts.append("Plus")
		if parts.size() > 1 and parts[-2] == "":
			parts.remove_at(parts.size() - 2)
	var key := InputEventKey.new()
	key.device = -1
	for i in parts.size() - 1:
		match str(parts[i]).strip_edges().to_lower():
			"ctrl", "control":
				key.ctrl_pressed = true
			"shift":
				key.shift_pressed = true
			"alt", "option":
				key.alt_pressed = true
			"meta", "cmd", "command", "super", "win":
				key.meta_pressed = true
			_:
				return "Unknown key '%s'. Use names such as A, Space, Enter, Escape, Left, Shift, F1, or Ctrl+S." % name
	var code := OS.find_keycode_from_string(str(parts[-1]).strip_edges()) if not parts.is_empty() else KEY_NONE
	if code == KEY_NONE:
		return "Unknown key '%s'. Use names such as A, Space, Enter, Escape, Left, Shift, F1, or Ctrl+S." % name
	key.physical_keycode = code
	return key


func _event_name(event) -> String:
	if event is InputEventKey:
		var parts: Array[String] = []
		if event.ctrl_pressed:
			parts.append("Ctrl")
		if event.shift_pressed:
			parts.append("Shift")
		if event.alt_pressed:
			parts.append("Alt")
		if event.meta_pressed:
			parts.append("Meta")
		var code: int = event.physical_keycode if event.physical_keycode != KEY_NONE else event.keycode
		parts.append(OS.get_keycode_string(code))
		return "+".join(parts)
	if event is InputEventMouseButton:
		for button in MOUSE_BUTTONS.keys():
			if MOUSE_BUTTONS[button] == event.button_index:
				return "Mouse " + str(button).capitalize()
		return "Mouse Button %d" % event.button_index
	if event is InputEventJoypadButton:
		return "Joypad Button %d (%s)" % [event.button_index, event.as_text()]
	if event is InputEventJoypadMotion:
		return "Joypad Axis %d%s" % [event.axis, "+" if event.axis_value >= 0.0 else "-"]
	return str(event)


# ---- answers ----------------------------------------------------------------

func _json_value(value):
	match typeof(value):
		TYPE_NIL, TYPE_BOOL, TYPE_INT, TYPE_FLOAT, TYPE_STRING:
			return value
		TYPE_STRING_NAME, TYPE_NODE_PATH:
			return str(value)
		TYPE_ARRAY:
			return value.map(func(item): return _json_value(item))
		TYPE_DICTIONARY:
			var out := {}
			for key in value.keys():
				out[str(key)] = _json_value(value[key])
			return out
		TYPE_OBJECT:
			if value is InputEvent:
				return _event_name(value)
			return var_to_str(value)
		_:
			return var_to_str(value)
