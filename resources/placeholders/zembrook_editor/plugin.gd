@tool
extends EditorPlugin
# Placeholder of the editor add-on's plug-in until the add-on is built: it
# compiles, so the engine probe can tell whether an engine loads it.
