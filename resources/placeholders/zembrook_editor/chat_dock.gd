@tool
extends Control
# Placeholder of the editor add-on's chat dock until the add-on is built.
