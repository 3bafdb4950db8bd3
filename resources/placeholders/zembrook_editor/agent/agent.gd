@tool
extends Node
# Placeholder of the editor add-on's agent until the add-on is built.
